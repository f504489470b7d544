// The page's runtime. The page's object list (javascript/XObjectList_<n>.js) fills G_objectList
// in XscreenInit and calls XobjectListInit, which places every object where its entry puts it,
// lets the element scripts draw and wire it (XregisterKind), and then polls the values of the
// page's parameters through cgi/XDSPReadPage.php. Writes go through cgi/XDSPWrite.php; the
// server takes a write only for a parameter listed for this page.
var G_kinds = {};
var G_pollTimer = null;
var C_pollInterval = 500;

function XregisterKind(names, init) {
  for (var i = 0; i < names.length; i++) G_kinds[names[i]] = init;
}
function XpartOf(object, part) {
  return document.getElementById(object.objName + "_" + part);
}
// A stored colour: a CSS name, "transparent..." or eight hex digits (alpha first).
function XcssColour(text, fallback) {
  if (!text) return fallback;
  if (/^transparent/i.test(text)) return "transparent";
  if (/^[0-9a-f]{8}$/i.test(text)) {
    var n = parseInt(text, 16);
    return "rgba(" + ((n >>> 16) & 255) + "," + ((n >>> 8) & 255) + "," + (n & 255) + "," + (((n >>> 24) & 255) / 255).toFixed(3) + ")";
  }
  return text.toLowerCase();
}
function XplaceObject(object, element) {
  element.style.position = "absolute";
  element.style.left = object.x + "px";
  element.style.top = object.y + "px";
  element.style.width = object.width + "px";
  element.style.height = object.height + "px";
  if (object.fontSize > 0) element.style.fontSize = object.fontSize + "px";
  element.style.color = XcssColour(object.textColor, "white");
}
// A device ID as the server's table writes it: "0x" and twelve upper-case hex digits.
function XdeviceText(id) {
  return "0x" + ("000000000000" + Number(id).toString(16).toUpperCase()).slice(-12);
}
// The parameter's key as the server names it in its answers.
function XparameterKey(object, i) {
  return [XdeviceText(object.device[i]), object.modName[i], object.modType[i], object.modNum[i], object.channel[i], object.aux[i], object.param[i]].join("/");
}
function XparameterQuery(object, i) {
  return "DEV=" + XdeviceText(object.device[i]) + "&NAME=" + encodeURIComponent(object.modName[i]) + "&MT=" + object.modType[i] +
         "&MOD=" + object.modNum[i] + "&CH=" + object.channel[i] + "&AUX=" + object.aux[i] + "&PARAM=" + object.param[i];
}
function XRequest(script, query, done) {
  var request = new XMLHttpRequest();
  request.onreadystatechange = function () {
    if (request.readyState == 4 && done) done(request.status, request.responseText);
  };
  request.open("GET", "cgi/" + script + "?" + query, true);
  request.send();
}
// Shown values: raw numbers over ten to the element's precision, with its unit when asked.
function XdisplayValue(object, raw) {
  if (object.mapStr && object.str) {
    var at = raw - object.min;
    if (at >= 0 && at < object.str.length) return object.str[at];
  }
  var p = object.precision > 0 ? object.precision : 0;
  var text = (raw / Math.pow(10, p)).toFixed(p);
  return object.showunit && object.unit ? text + " " + object.unit : text;
}
function XparseDisplayValue(object, text) {
  var p = object.precision > 0 ? object.precision : 0;
  var number = parseFloat(text);
  return isNaN(number) ? null : Math.round(number * Math.pow(10, p));
}
function XclampValue(object, raw) {
  var step = object.uistep > 0 ? object.uistep : 1;
  raw = object.uimin + Math.round((raw - object.uimin) / step) * step;
  return Math.max(object.uimin, Math.min(object.uimax, raw));
}
// Writes the value to every parameter of the object and shows it at once. One write per object
// is on its way at a time and only the latest value waits behind it, so the device ends with
// the value the page shows whatever order the server would take parallel requests in.
function XwriteValue(object, raw) {
  if (object.nonControl || !object.numParam) return;
  object.value = raw;
  if (object.show) object.show(raw);
  object.pending = raw;
  if (!object.writing) XsendPending(object);
}
function XsendPending(object) {
  var raw = object.pending;
  var left = object.numParam;
  object.pending = undefined;
  object.writing = true;
  for (var i = 0; i < object.numParam; i++)
    XRequest("XDSPWrite.php", "PAGE=" + G_pageIndex + "&" + XparameterQuery(object, i) + "&VALUE=" + raw, function () {
      if (--left > 0) return;
      object.writing = false;
      object.writtenAt = Date.now();
      if (object.pending !== undefined) XsendPending(object);
    });
}
// The value box of an element: shows the value, and takes a typed one on Enter.
function XwireValueBox(object) {
  var box = XpartOf(object, "Value");
  if (!box) return;
  box.addEventListener("change", function () {
    var raw = XparseDisplayValue(object, box.value);
    if (raw !== null) XwriteValue(object, XclampValue(object, raw));
  });
}
function XshowValueBox(object, raw) {
  var box = XpartOf(object, "Value");
  if (box && document.activeElement !== box) box.value = XdisplayValue(object, raw);
}
function XpollValues() {
  var asked = Date.now();
  XRequest("XDSPReadPage.php", "PAGE=" + G_pageIndex, function (status, text) {
    if (status == 200) {
      var values = {};
      var lines = text.split("\n");
      for (var l = 0; l < lines.length; l++) {
        var at = lines[l].lastIndexOf("=");
        if (at > 0) values[lines[l].substring(0, at)] = parseInt(lines[l].substring(at + 1), 10);
      }
      for (var i = 0; i < G_objectList.length; i++) {
        var object = G_objectList[i];
        // A value read before the object's own write went out says nothing new.
        if (!object || !object.show || !object.numParam || object.dragging || object.writing || object.writtenAt >= asked) continue;
        var value = values[XparameterKey(object, 0)];
        if (value !== undefined && !isNaN(value) && value !== object.value) {
          object.value = value;
          object.show(value);
        }
      }
    }
    G_pollTimer = setTimeout(XpollValues, C_pollInterval);
  });
}
function XobjectListInit() {
  var polled = false;
  for (var i = 0; i < G_objectList.length; i++) {
    var object = G_objectList[i];
    if (!object) continue;
    var element = XpartOf(object, "Obj");
    if (!element) continue;
    XplaceObject(object, element);
    var init = G_kinds[object.objType];
    if (init) init(object, element);
    var off = XpartOf(object, "Off");
    if (off) off.style.display = object.nonControl ? "block" : "none";
    if (object.numParam > 0 && object.show) polled = true;
  }
  if (polled) XpollValues();
}
