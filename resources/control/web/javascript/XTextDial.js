// Dials: the value box, up and down buttons by one step (or 1x, 5x, 10x) and a vertical drag
// that turns the dial, with its mark rotated over 270 degrees of the range.
function XdialInit(object, element) {
  var range = Math.max(1, object.uimax - object.uimin);
  var step = object.uistep > 0 ? object.uistep : 1;
  var factor = 1;
  var mark = XpartOf(object, "RotateThumb") || XpartOf(object, "Indicator");
  object.show = function (raw) {
    if (mark) mark.style.transform = "rotate(" + Math.round(((raw - object.uimin) / range - 0.5) * 270) + "deg)";
    XshowValueBox(object, raw);
  };
  var by = function (steps) { XwriteValue(object, XclampValue(object, (object.value || object.uimin) + steps * step * factor)); };
  var wire = function (part, handler) { var e = XpartOf(object, part); if (e) e.addEventListener("click", handler); };
  wire("Up", function () { by(1); });
  wire("Down", function () { by(-1); });
  wire("1X", function () { factor = 1; });
  wire("5X", function () { factor = 5; });
  wire("10X", function () { factor = 10; });
  var startY = 0, startValue = 0;
  var move = function (event) {
    XwriteValue(object, XclampValue(object, startValue + (startY - event.clientY) * range / 200));
  };
  var up = function () { object.dragging = false; document.removeEventListener("mousemove", move); document.removeEventListener("mouseup", up); };
  if (mark) mark.addEventListener("mousedown", function (event) {
    if (object.nonControl) return;
    object.dragging = true; startY = event.clientY; startValue = object.value || object.uimin;
    document.addEventListener("mousemove", move); document.addEventListener("mouseup", up);
    event.preventDefault();
  });
  XwireValueBox(object);
  object.show(object.uimin);
}
XregisterKind(["Dial", "TextDial", "UpDownDial", "UpDownScaleDial", "CompactDial", "SimpleDial"], XdialInit);
