<?php
// The values changed since the page's last request.
require_once 'XLogin.php';
?>
