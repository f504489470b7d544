<?php
// One value of a parameter listed in ../conf/webserver.conf.
require_once 'XLogin.php';
?>
