// Draws the page's XTextDial objects from G_objectList.
function XTextDialDraw(object) {
  var element = document.createElement("div");
  element.className = "XTextDial";
  element.style.left = object.x + "px";
  element.style.top = object.y + "px";
  element.style.width = object.width + "px";
  element.style.height = object.height + "px";
  document.body.appendChild(element);
  return element;
}
