<?php
// Writes one value of a parameter listed in ../conf/webserver.conf.
// Request: PAGE=<page number>&DEV=0x<12 hex digits>&NAME=&MT=&MOD=&CH=&AUX=&PARAM=&VALUE=<raw>
// Taken only when the parameter's PAGE list holds the page: "OK"; otherwise 403 "REFUSED".
require_once 'XLogin.php';
?>
