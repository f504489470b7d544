#pragma once
// Helpers over the node set of an XPath evaluation (libxml2). The node set may be null.
// Texts returned are allocated by libxml2; the caller frees them with xmlFree.
#include <libxml/xpath.h>

class LibXmlTools
{
public:
    LibXmlTools() = default;
    ~LibXmlTools() = default;

    /** Text content of the first node; null for a null or empty set. */
    static xmlChar* read_xpath_nodes(xmlNodeSetPtr nodes);
    /** Value of the named attribute of the first node; null for a null or empty set or a
        missing attribute. */
    static xmlChar* read_xpath_nodes_attribute(xmlNodeSetPtr nodes, const xmlChar* attribute);
    /** Sets the content of every node of the set, from the last to the first, and removes each
        changed node (all but namespace nodes) from the set. */
    static void write_xpath_nodes(xmlNodeSetPtr nodes, const xmlChar* content);
    /** Number of element children of the first node; 0 for a null or empty set. */
    static int get_xpath_nodes_child_element_count(xmlNodeSetPtr nodes);
};
