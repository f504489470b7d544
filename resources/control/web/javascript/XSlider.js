// Sliders: the thumb follows a drag along the slit (or a click on it), each position written
// as the nearest step of the element's range; the value box shows and takes the value.
function XsliderInit(object, element) {
  var vertical = object.objType.indexOf("Vertical") == 0;
  var thumb = XpartOf(object, "Thumb");
  var slit = XpartOf(object, "Slit");
  var span = function () { return vertical ? element.clientHeight - (thumb ? thumb.offsetHeight : 0) : element.clientWidth - (thumb ? thumb.offsetWidth : 0); };
  var range = Math.max(1, object.uimax - object.uimin);
  if (slit) slit.style.background = XcssColour(object.objRailColor, "#555");
  if (thumb) thumb.style.background = XcssColour(object.objKnobColor, "#ddd");
  object.show = function (raw) {
    var part = (Math.max(object.uimin, Math.min(object.uimax, raw)) - object.uimin) / range;
    if (thumb) {
      if (vertical) thumb.style.top = Math.round((1 - part) * span()) + "px";
      else thumb.style.left = Math.round(part * span()) + "px";
    }
    XshowValueBox(object, raw);
  };
  var valueAt = function (event) {
    var box = element.getBoundingClientRect();
    var half = thumb ? (vertical ? thumb.offsetHeight : thumb.offsetWidth) / 2 : 0;
    var part = vertical ? 1 - (event.clientY - box.top - half) / span() : (event.clientX - box.left - half) / span();
    return XclampValue(object, object.uimin + Math.max(0, Math.min(1, part)) * range);
  };
  var move = function (event) {
    var raw = valueAt(event);
    if (raw !== object.value) XwriteValue(object, raw);
    event.preventDefault();
  };
  var up = function (event) {
    move(event);
    object.dragging = false;
    document.removeEventListener("mousemove", move);
    document.removeEventListener("mouseup", up);
  };
  element.addEventListener("mousedown", function (event) {
    if (object.nonControl || event.target === XpartOf(object, "Value")) return;
    object.dragging = true;
    document.addEventListener("mousemove", move);
    document.addEventListener("mouseup", up);
    move(event);
  });
  XwireValueBox(object);
  object.show(object.uimin);
}
XregisterKind(["VerticalSlider", "HorizontalSlider", "VerticalSimpleSlider", "HorizontalSimpleSlider"], XsliderInit);
