// LEDs and text boxes: the lamp is lit when the value reaches the threshold (or stays below
// it, reversed); the value box shows the value read from the device.
function XledInit(object, element) {
  var on = XpartOf(object, "OnMask");
  var off = XpartOf(object, "OffMask");
  var colour = XcssColour(object.ledColor, "lime");
  if (on) on.style.background = colour;
  object.show = function (raw) {
    var lit = object.reverse ? raw < object.threshold : raw >= object.threshold;
    if (on) on.style.visibility = lit ? "visible" : "hidden";
    if (off) off.style.visibility = lit ? "hidden" : "visible";
    element.setAttribute("data-lit", lit ? "true" : "false");
    XshowValueBox(object, raw);
  };
  XwireValueBox(object);
  object.show(object.reverse ? object.threshold : object.threshold - 1);
}
XregisterKind(["Led"], XledInit);
