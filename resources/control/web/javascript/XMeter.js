// Meters: the lit part grows with the value over the element's range (from the bottom, or from
// the left); the value box shows the value read from the device.
function XmeterInit(object, element) {
  var vertical = object.objType.indexOf("Vertical") == 0;
  var mask = XpartOf(object, "Mask");
  var scale = XpartOf(object, "Scale");
  var range = Math.max(1, object.uimax - object.uimin);
  if (scale) scale.style.background = XcssColour(object.objLEDColor, "lime");
  if (mask) mask.style.background = XcssColour(object.objLEDOffColor, "#222");
  object.show = function (raw) {
    var part = (Math.max(object.uimin, Math.min(object.uimax, raw)) - object.uimin) / range;
    // The mask covers the part above (or right of) the value.
    if (mask) {
      if (vertical) mask.style.height = Math.round((1 - part) * 100) + "%";
      else { mask.style.width = Math.round((1 - part) * 100) + "%"; mask.style.left = Math.round(part * 100) + "%"; }
    }
    element.setAttribute("data-level", part.toFixed(3));
    XshowValueBox(object, raw);
  };
  object.show(object.uimin);
}
XregisterKind(["VerticalMeter", "HorizontalMeter", "VerticalPeakMeter", "HorizontalPeakMeter"], XmeterInit);
