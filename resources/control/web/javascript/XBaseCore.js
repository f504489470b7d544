// The page's objects (G_objectList, from javascript/XObjectList_<n>.js) and their values,
// read and written through the server scripts of cgi/.
var G_objectList = G_objectList || new Array();
function XRequest(script, query, done) {
  var request = new XMLHttpRequest();
  request.onreadystatechange = function () { if (request.readyState == 4 && request.status == 200) done(request.responseText); };
  request.open("GET", "cgi/" + script + "?" + query, true);
  request.send();
}
function XStartPage(page) {
  XRequest("XDSPReadPage.php", "PAGE=" + encodeURIComponent(page), function (text) {});
}
