#pragma once
// The factory rows of this layer, and the one registration of every layer's rows.

/** The project document (130001, both checkers), its lists and their items (78100 to 78105,
    114000, 114001, 130014, 130016, 130017), the boxes of the system wiring diagram (family
    501000) and the drawing elements placed on it (70010, 70011, 70015 to 70017). Calling it
    again changes nothing. */
void XregisterProjectObjects();

/** Gives the site master the project's writers of its scheduler file and translator table
    (run by XregisterProjectObjects). */
void XregisterProjectSiteFiles();

/** Every layer's rows, lowest layer first: what the program registers once at its start,
    before it makes any object. Calling it again changes nothing. */
void XregisterEngineObjects();
