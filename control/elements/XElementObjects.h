#pragma once
// The factory rows of this layer.

/** Panel and drawing elements 112000 to 116006, each class with its own family code
    (501301 to 501324). Calling it again changes nothing. */
void XregisterElementObjects();
