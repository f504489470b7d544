// Shapes: rectangles, ellipses and lines in the element's colours and line thickness.
function XshapeInit(object, element) {
  var line = (object.lineThickness > 0 ? object.lineThickness : 1) + "px solid " + XcssColour(object.borderColor, "white");
  element.style.boxSizing = "border-box";
  if (object.objType == "Line") { element.style.borderTop = line; element.style.height = "0px"; return; }
  element.style.border = line;
  if (object.objType.indexOf("Solid") == 0) element.style.background = XcssColour(object.objColor, "transparent");
  if (object.objType.indexOf("Ellipse") >= 0) element.style.borderRadius = "50%";
}
XregisterKind(["Rectangle", "SolidRectangle", "Ellipse", "SolidEllipse", "Line"], XshapeInit);
