// Preset buttons: number and name of the preset; a click asks the device to recall it by
// writing the preset number to the element's parameter.
function XpresetButtonInit(object, element) {
  var number = XpartOf(object, "Number");
  var name = XpartOf(object, "Name");
  if (number) number.textContent = object.presetID + 1;
  if (name) name.textContent = object.presetNameString || "";
  element.style.background = XcssColour(object.objColor, "#345");
  element.addEventListener("click", function () { XwriteValue(object, object.presetID); });
}
XregisterKind(["PresetButton"], XpresetButtonInit);
