// Pictures: the page's image, stretched over the element.
function XimageInit(object, element) {
  if (object.image) element.style.backgroundImage = "url(\"images/" + encodeURIComponent(object.image) + "\")";
}
XregisterKind(["Image"], XimageInit);
