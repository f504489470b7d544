// Labels: the text of the entry in the element's colours.
function XlabelInit(object, element) {
  var name = XpartOf(object, "Name") || element;
  name.textContent = object.labelText !== undefined ? object.labelText : (object.objLabel || "");
  element.style.background = XcssColour(object.objColor, "transparent");
}
XregisterKind(["Label"], XlabelInit);
