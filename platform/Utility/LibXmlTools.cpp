#include "Utility/LibXmlTools.h"

#include <libxml/tree.h>

namespace
{
/** The first node of the set; null for a null or empty set, or after write_xpath_nodes took
    the node out of the set. */
xmlNodePtr first_node(xmlNodeSetPtr nodes)
{
    if (nodes == nullptr || nodes->nodeNr <= 0 || nodes->nodeTab == nullptr)
        return nullptr;
    return nodes->nodeTab[0];
}
} // namespace

xmlChar* LibXmlTools::read_xpath_nodes(xmlNodeSetPtr nodes)
{
    xmlNodePtr node = first_node(nodes);
    return node != nullptr ? xmlNodeGetContent(node) : nullptr;
}

xmlChar* LibXmlTools::read_xpath_nodes_attribute(xmlNodeSetPtr nodes, const xmlChar* attribute)
{
    xmlNodePtr node = first_node(nodes);
    if (node == nullptr || attribute == nullptr)
        return nullptr;
    return xmlGetProp(node, attribute);
}

void LibXmlTools::write_xpath_nodes(xmlNodeSetPtr nodes, const xmlChar* content)
{
    if (nodes == nullptr || nodes->nodeTab == nullptr)
        return;
    // Last to first: changing a node's content frees its children, which may stand later in
    // the set (document order).
    for (int i = nodes->nodeNr - 1; i >= 0; --i)
    {
        xmlNodePtr node = nodes->nodeTab[i];
        if (node == nullptr)
            continue;
        xmlNodeSetContent(node, content);
        // A namespace node is not part of the tree and stays the set's own.
        if (node->type != XML_NAMESPACE_DECL)
            nodes->nodeTab[i] = nullptr;
    }
}

int LibXmlTools::get_xpath_nodes_child_element_count(xmlNodeSetPtr nodes)
{
    xmlNodePtr node = first_node(nodes);
    if (node == nullptr)
        return 0;
    return static_cast<int>(xmlChildElementCount(node));
}
