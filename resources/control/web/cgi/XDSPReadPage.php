<?php
// The values of every parameter of one page (PAGE attribute of ../conf/webserver.conf).
// Request: PAGE=<page number>. Answer: one line per parameter,
// "DEV/NAME/MT/MOD/CH/AUX/PARAM=<raw value>" (DEV as the configuration writes it).
require_once 'XLogin.php';
?>
