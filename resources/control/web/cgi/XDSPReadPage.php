<?php
// The values of every parameter of one page (PAGE attribute of ../conf/webserver.conf).
require_once 'XLogin.php';
?>
