var G_pageIndex = 0;
var G_objectList = new Array(5);
function XscreenInit()
{
G_objectList[0] =
{
objType:"Label", objName:"X_6", 
x:20, y:40, width:60, height:20,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
objLabel:"Hall", labelText:"Hall"
};
G_objectList[1] =
{
objType:"VerticalSlider", objName:"X_4", 
x:100, y:40, width:40, height:160,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:1,
device:[0x00A1B2C3D4E5],
modName:["Gain"],
modType:[3],
modNum:[12],
channel:[0],
aux:[0],
param:[1],
max:120, min:-800, step:5,
nonControl:false,
uimax:120, uimin:-800, uistep:5, unit:"dB", showunit:true, precision:1
};
G_objectList[2] =
{
objType:"ToggleButton", objName:"X_3", 
x:20, y:70, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"white", textColor:"white",
numParam:1,
device:[0x00A1B2C3D4E5],
modName:["Gain"],
modType:[3],
modNum:[12],
channel:[0],
aux:[0],
param:[2],
max:1, min:0, step:1,
nonControl:false,
uimax:1, uimin:0, uistep:1, unit:"", showunit:true, precision:0,
objLabel:"Mute", objOnLabel:"Muted", objOffColor:"", reverse:false

};
G_objectList[3] =
{
objType:"Led", objName:"X_5", 
x:160, y:40, width:30, height:30,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:1,
device:[0x00A1B2C3D4E5],
modName:["Gain"],
modType:[3],
modNum:[12],
channel:[0],
aux:[0],
param:[1],
max:120, min:-800, step:5,
nonControl:false,
uimax:120, uimin:-800, uistep:5, unit:"dB", showunit:true, precision:1,
reverse:false, threshold:-200, ledColor:"red"

};
G_objectList[4] =
{
objType:"PageButton", objName:"X_7", 
x:20, y:230, width:80, height:30,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
objLabel:"Lobby", page:"cgi/XLogin.php?PAGE=Empty_Lobby.html"

};
XobjectListInit();
}
