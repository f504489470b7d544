// Option lists: one entry per value of the range (its text when the parameter names them);
// a choice writes its value.
function XoptionInit(object, element) {
  var select = XpartOf(object, "Select");
  if (!select) return;
  for (var raw = object.uimin; raw <= object.uimax && raw - object.uimin < 256; raw += object.uistep > 0 ? object.uistep : 1) {
    var option = document.createElement("option");
    option.value = raw;
    option.textContent = XdisplayValue(object, raw);
    select.appendChild(option);
  }
  object.show = function (raw) { select.value = raw; };
  select.addEventListener("change", function () { XwriteValue(object, parseInt(select.value, 10)); });
}
XregisterKind(["OptionDial"], XoptionInit);
