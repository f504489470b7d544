// Generates the BinaryData table of one program from a list of files, and the table of the
// site master's web resources (XSiteWebResources) from the files after "--web".
// Usage: dravik_embed <output folder> <file>... [--web <file>...]
// Writes BinaryData.cpp (bytes, names, lookups) and BinaryData.h (per-resource declarations).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string baseName(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string resourceName(const std::string& fileName)
{
    std::string name;
    for (char c : fileName)
    {
        if (c == '.')
            name += '_';
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
            name += c;
        else
            name += '_';
    }
    if (!name.empty() && name[0] >= '0' && name[0] <= '9')
        name.insert(name.begin(), '_');
    return name;
}

bool writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

/** Writes the bytes and the lookup of one table of resources, in its namespace. */
bool writeTable(const std::string& space, const std::vector<std::string>& files, const std::string& prefix, std::ostringstream& h,
                std::ostringstream& cpp)
{
    h << "namespace " << space << "\n{\n";
    cpp << "namespace " << space << "\n{\n";
    std::vector<std::string> names;
    std::vector<std::string> originals;
    for (size_t i = 0; i < files.size(); ++i)
    {
        std::ifstream in(files[i], std::ios::binary);
        if (!in)
        {
            std::fprintf(stderr, "cannot read %s\n", files[i].c_str());
            return false;
        }
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string original = baseName(files[i]);
        const std::string name = resourceName(original);
        names.push_back(name);
        originals.push_back(original);

        cpp << "static const unsigned char " << prefix << i << "[] = {";
        for (size_t b = 0; b < bytes.size(); ++b)
        {
            if (b % 24 == 0)
                cpp << "\n    ";
            cpp << static_cast<unsigned>(static_cast<unsigned char>(bytes[b])) << ",";
        }
        cpp << "0 };\n";
        cpp << "const char* " << name << " = reinterpret_cast<const char*>(" << prefix << i << ");\n\n";
        h << "extern const char* " << name << ";\nconstexpr int " << name << "Size = " << bytes.size() << ";\n";
    }
    h << "} // namespace " << space << "\n";

    // An empty table still has one element: C++ has no arrays of none.
    cpp << "const char* namedResourceList[] = {\n";
    for (auto& n : names)
        cpp << "    \"" << n << "\",\n";
    cpp << "    nullptr };\n\nconst char* originalFilenames[] = {\n";
    for (auto& o : originals)
        cpp << "    \"" << o << "\",\n";
    cpp << "    nullptr };\n\nconst int namedResourceListSize = " << names.size() << ";\n\n";

    // The lookup goes by the 31-multiplier hash of the name, as the table's users expect.
    cpp << "static const char* const resourceData[] = {";
    for (auto& n : names)
        cpp << " " << n << ",";
    cpp << " nullptr };\nstatic const int resourceSize[] = {";
    for (auto& n : names)
        cpp << " " << n << "Size,";
    cpp << " 0 };\n\n";
    cpp << "const char* getNamedResource(const char* resourceNameUTF8, int& numBytes)\n{\n"
           "    const std::uint32_t hash = BinaryData::hashResourceName(resourceNameUTF8);\n"
           "    for (int i = 0; i < namedResourceListSize; ++i)\n"
           "    {\n"
           "        if (BinaryData::hashResourceName(namedResourceList[i]) == hash)\n"
           "        {\n"
           "            numBytes = resourceSize[i];\n"
           "            return resourceData[i];\n"
           "        }\n"
           "    }\n"
           "    numBytes = 0;\n"
           "    return nullptr;\n}\n\n";
    cpp << "const char* getNamedResourceOriginalFilename(const char* resourceNameUTF8)\n{\n"
           "    if (resourceNameUTF8 == nullptr)\n        return nullptr;\n"
           "    for (int i = 0; i < namedResourceListSize; ++i)\n"
           "        if (std::strcmp(namedResourceList[i], resourceNameUTF8) == 0)\n"
           "            return originalFilenames[i];\n"
           "    return nullptr;\n}\n";
    cpp << "} // namespace " << space << "\n\n";
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: %s <output folder> <file>... [--web <file>...]\n", argv[0]);
        return 1;
    }
    const std::string outDir = argv[1];
    // The program's table, then the site master's web resources, which a table of their own
    // keeps apart from the program's files.
    std::vector<std::string> files;
    std::vector<std::string> webFiles;
    bool web = false;
    for (int i = 2; i < argc; ++i)
    {
        if (std::string(argv[i]) == "--web")
            web = true;
        else
            (web ? webFiles : files).push_back(argv[i]);
    }

    std::ostringstream h;
    std::ostringstream cpp;
    h << "// Generated: resources embedded in this program.\n#pragma once\n#include \"foundation/BinaryData.h\"\n"
         "#include \"foundation/XSiteWebResources.h\"\n\n";
    cpp << "// Generated: resources embedded in this program.\n#include \"BinaryData.h\"\n#include <cstdint>\n#include <cstring>\n\n";
    if (!writeTable("BinaryData", files, "resource", h, cpp) || !writeTable("XSiteWebResources", webFiles, "webResource", h, cpp))
        return 1;

    if (!writeFile(outDir + "/BinaryData.h", h.str()) || !writeFile(outDir + "/BinaryData.cpp", cpp.str()))
    {
        std::fprintf(stderr, "cannot write into %s\n", outDir.c_str());
        return 1;
    }
    return 0;
}
