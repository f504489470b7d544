// Control buttons and page buttons.
// Buttons: a toggle writes the other end of its range on each click, a momentary one holds
// the on value while pressed, an action button writes its action value; the label and the
// colour follow the value read back.
// A momentary button shares its object types with the toggles: the comment line the page
// writes before its markup tells it apart.
function XisMomentaryButton(element) {
  var node = element.previousSibling;
  while (node && node.nodeType === 3) node = node.previousSibling;
  return !!node && node.nodeType === 8 && node.nodeValue.trim() === "Momentary Button";
}
function XbuttonInit(object, element) {
  var name = XpartOf(object, "Name");
  var action = object.actionValue !== undefined;
  var onValue = object.reverse ? object.uimin : object.uimax;
  var offValue = object.reverse ? object.uimax : object.uimin;
  element.style.border = "1px solid " + XcssColour(object.borderColor, "grey");
  element.style.cursor = object.nonControl ? "default" : "pointer";
  object.show = function (raw) {
    var on = !action && raw === onValue;
    element.style.background = on ? XcssColour(object.objColor, "#2a6") : XcssColour(object.objOffColor || object.objColor, "#333");
    element.className = "XButtonObject" + (on ? " XButtonOn" : "");
    if (name) name.textContent = on && object.objOnLabel ? object.objOnLabel : (object.objLabel || "");
  };
  if (!action && XisMomentaryButton(element)) {
    element.addEventListener("mousedown", function () { XwriteValue(object, onValue); });
    element.addEventListener("mouseup", function () { XwriteValue(object, offValue); });
  } else {
    element.addEventListener("click", function () {
      if (action) XwriteValue(object, object.actionValue);
      else XwriteValue(object, object.value === onValue ? offValue : onValue);
    });
  }
  object.show(action ? object.actionValue : offValue);
}
XregisterKind(["ActionButton", "ActionImageButton", "ActionSimpleButton", "ToggleButton", "ToggleColorButton",
               "ToggleRoundButton", "ToggleImageButton", "ToggleSimpleButton"], XbuttonInit);
// Page buttons: open the page through the login script, which asks for its password.
function XpageButtonInit(object, element) {
  var name = XpartOf(object, "Name");
  if (name) name.textContent = object.objLabel || "";
  element.style.background = XcssColour(object.objColor, "#345");
  element.style.border = "1px solid " + XcssColour(object.borderColor, "grey");
  element.style.cursor = "pointer";
  element.addEventListener("click", function () { window.location = object.page; });
}
XregisterKind(["PageButton", "PageImageButton"], XpageButtonInit);
