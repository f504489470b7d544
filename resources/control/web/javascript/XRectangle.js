// Draws the page's XRectangle objects from G_objectList.
function XRectangleDraw(object) {
  var element = document.createElement("div");
  element.className = "XRectangle";
  element.style.left = object.x + "px";
  element.style.top = object.y + "px";
  element.style.width = object.width + "px";
  element.style.height = object.height + "px";
  document.body.appendChild(element);
  return element;
}
