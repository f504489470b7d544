<?php
// Opens a page (PAGE) after checking its password in ../conf/password.conf.
?>
