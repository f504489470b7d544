<?php
// Opens a page (PAGE=<web name>.html) after checking its password in ../conf/password.conf:
// a page without a password, or a request whose PASSWORD matches, is sent on to the page.
?>
