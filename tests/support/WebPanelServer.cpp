/*
 * Answers a browser's GET requests from two folders and passes parameter reads and writes to the
 * functions the test gave. A request enters through answer(), which picks a script by its exact
 * path or else looks for a file; write() and readPage() both ask parameters() what
 * "webserver.conf" lists. That file and "password.conf" are read again at each request that needs
 * them, so a changed export takes effect at once. The lock guards the three logs and is not held
 * while the reader or writer runs.
 */
#include "WebPanelServer.h"

#include <algorithm>

namespace dravik::test
{
namespace
{
HttpReply text(int status, const std::string& body, const std::string& type = "text/plain; charset=utf-8")
{
    HttpReply reply;
    reply.status = status;
    reply.body = body;
    reply.headers = { { "Content-Type", type }, { "Cache-Control", "no-store" } };
    return reply;
}

std::string contentType(const juce::File& file)
{
    const juce::String extension = file.getFileExtension().toLowerCase();
    if (extension == ".html")
        return "text/html; charset=utf-8";
    if (extension == ".js")
        return "text/javascript; charset=utf-8";
    if (extension == ".css")
        return "text/css; charset=utf-8";
    if (extension == ".png")
        return "image/png";
    return "application/octet-stream";
}

/** The query's values, percent-decoded. */
juce::StringPairArray queryOf(const std::string& target)
{
    juce::StringPairArray values;
    const auto at = target.find('?');
    if (at == std::string::npos)
        return values;
    juce::StringArray pairs;
    // Pairs are split before decoding, so an escaped "%26" stays part of a value: "NAME=A%26B+C"
    // gives NAME the value "A&B C". A name without "=" gets an empty value, and the last of two
    // equal names wins.
    pairs.addTokens(juce::String(target.substr(at + 1)), "&", "");
    for (const auto& pair : pairs)
    {
        const juce::String name = juce::URL::removeEscapeChars(pair.upToFirstOccurrenceOf("=", false, false).replace("+", " "));
        const juce::String value = juce::URL::removeEscapeChars(pair.fromFirstOccurrenceOf("=", false, false).replace("+", " "));
        values.set(name, value);
    }
    return values;
}

bool isNumber(const juce::String& text)
{
    const juce::String digits = text.startsWithChar('-') ? text.substring(1) : text;
    // At most nine digits, so getIntValue() cannot overflow an int; "-12" passes, while "-", "+5"
    // and "1.5" do not.
    return digits.isNotEmpty() && digits.length() < 10 && digits.containsOnly("0123456789");
}
} // namespace

// The module comes before the type here, but after it in key(): name A, type GAIN, module 2,
// channel 3, aux 0 and parameter LEVEL give "/DSP/A/2/GAIN/3/0/LEVEL". The device is left out, as
// the reader and writer get it separately.
std::string WebPanelServer::Parameter::target() const
{
    return "/DSP/" + name + "/" + module + "/" + type + "/" + channel + "/" + aux + "/" + parameter;
}

// Tells equal parameters of different devices apart; on device 1 the example of target() gives
// "1/A/GAIN/2/3/0/LEVEL". write() compares these keys and readPage() prints them.
std::string WebPanelServer::Parameter::key() const
{
    return device + "/" + name + "/" + type + "/" + module + "/" + channel + "/" + aux + "/" + parameter;
}

WebPanelServer::WebPanelServer(const juce::File& exportedFolder, const juce::File& resourceFolder, Read read, Write write)
    : exported(exportedFolder), resources(resourceFolder), reader(std::move(read)), writer(std::move(write)),
      http(0, [this](const HttpRecord& request) { return answer(request); })
{
}

std::vector<std::string> WebPanelServer::missing() const
{
    // The caller gets a copy, since a request may add to the list once the lock is released.
    const std::lock_guard<std::mutex> guard(lock);
    return notFound;
}

std::vector<std::string> WebPanelServer::refusedWrites() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return refused;
}

std::vector<std::string> WebPanelServer::takenWrites() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return taken;
}

HttpReply WebPanelServer::answer(const HttpRecord& request)
{
    if (request.method != "GET")
        return text(405, "GET only");
    const std::string path = juce::URL::removeEscapeChars(juce::String(request.target.substr(0, request.target.find('?')))).toStdString();
    const auto query = queryOf(request.target);
    if (path == "/cgi/XDSPWrite.php")
        return write(query);
    if (path == "/cgi/XDSPReadPage.php")
        return readPage(query);
    if (path == "/cgi/XLogin.php")
        return login(query);
    // Browsers ask for this icon unprompted; answering it here keeps it out of missing().
    if (path == "/favicon.ico")
        return text(204, "");
    return file(path.substr(1));
}

HttpReply WebPanelServer::file(const std::string& path)
{
    const juce::String relative(path);
    // Only files below the two folders: no step up, no absolute path.
    const bool plain = relative.isNotEmpty() && ! relative.startsWith("/") && ! relative.contains("..") && ! relative.contains("\\");
    // The exported folder comes first, so its file hides a resource of the same name. A path that
    // is not plain matches in neither folder and is logged as missing, like one that does not
    // exist.
    for (const auto& folder : { exported, resources })
    {
        const juce::File candidate = folder.getChildFile(relative);
        if (plain && candidate.existsAsFile() && candidate.isAChildOf(folder))
        {
            juce::MemoryBlock bytes;
            candidate.loadFileAsData(bytes);
            const std::string body = bytes.getSize() > 0 ? std::string(static_cast<const char*>(bytes.getData()), bytes.getSize()) : std::string();
            return text(200, body, contentType(candidate));
        }
    }
    const std::lock_guard<std::mutex> guard(lock);
    notFound.push_back(path);
    return text(404, "not found");
}

// Without a readable "webserver.conf" the list is empty: write() then refuses well-formed requests
// and readPage() answers with an empty body.
std::vector<WebPanelServer::Parameter> WebPanelServer::parameters() const
{
    std::vector<Parameter> list;
    const auto document = juce::parseXML(exported.getChildFile("webserver.conf"));
    if (document == nullptr)
        return list;
    for (const auto* data : document->getChildWithTagNameIterator("DSP_DATA"))
        for (const auto* entry : data->getChildWithTagNameIterator("DSP"))
        {
            Parameter parameter { entry->getStringAttribute("DEV").toStdString(),  entry->getStringAttribute("NAME").toStdString(),
                                  entry->getStringAttribute("MT").toStdString(),   entry->getStringAttribute("MOD").toStdString(),
                                  entry->getStringAttribute("CH").toStdString(),   entry->getStringAttribute("AUX").toStdString(),
                                  entry->getStringAttribute("PARAM").toStdString(), {} };
            juce::StringArray pages;
            pages.addTokens(entry->getStringAttribute("PAGE"), ",", "");
            // PAGE "3, 5,x" gives the pages 3 and 5; a parameter left with no page can be neither
            // written nor read.
            for (const auto& page : pages)
                if (isNumber(page.trim()))
                    parameter.pages.push_back(page.trim().getIntValue());
            list.push_back(parameter);
        }
    return list;
}

HttpReply WebPanelServer::write(const juce::StringPairArray& query)
{
    const Parameter asked { query["DEV"].toStdString(), query["NAME"].toStdString(), query["MT"].toStdString(), query["MOD"].toStdString(),
                            query["CH"].toStdString(),  query["AUX"].toStdString(),  query["PARAM"].toStdString(), {} };
    const juce::String page = query["PAGE"];
    const juce::String value = query["VALUE"];
    if (! isNumber(page) || ! isNumber(value))
        return text(400, "bad request");
    const auto listed = parameters();
    // The first entry with the key decides: if its pages are 3 and 5, PAGE=3 is allowed and PAGE=4
    // is logged as refused.
    const auto found = std::find_if(listed.begin(), listed.end(), [&](const Parameter& p) { return p.key() == asked.key(); });
    const bool allowed = found != listed.end()
                         && std::find(found->pages.begin(), found->pages.end(), page.getIntValue()) != found->pages.end();
    if (! allowed)
    {
        const std::lock_guard<std::mutex> guard(lock);
        refused.push_back("PAGE " + page.toStdString() + " " + asked.target());
        return text(403, "REFUSED");
    }
    // The writer runs before anything is logged, so a write that the device turns down appears in
    // neither list.
    if (! writer(found->device, found->target(), value.toStdString()))
        return text(502, "DEVICE");
    const std::lock_guard<std::mutex> guard(lock);
    taken.push_back(found->target() + "=" + value.toStdString());
    return text(200, "OK");
}

HttpReply WebPanelServer::readPage(const juce::StringPairArray& query)
{
    const juce::String page = query["PAGE"];
    if (! isNumber(page))
        return text(400, "bad request");
    std::string lines;
    // A parameter for which the reader gives no value is left out of the lines, and the answer is
    // still 200.
    for (const auto& parameter : parameters())
        if (std::find(parameter.pages.begin(), parameter.pages.end(), page.getIntValue()) != parameter.pages.end())
            if (const auto value = reader(parameter.device, parameter.target()))
                lines += parameter.key() + "=" + *value + "\n";
    return text(200, lines);
}

HttpReply WebPanelServer::login(const juce::StringPairArray& query)
{
    const juce::String page = query["PAGE"];
    if (page.isEmpty() || page.containsAnyOf("/\\") || page.contains("..") || ! exported.getChildFile(page).existsAsFile())
        return text(404, "no such page");
    juce::String password;
    // Without the file, or an entry for this page, the password stays empty and none is asked for;
    // of several entries for the page the last counts.
    if (const auto document = juce::parseXML(exported.getChildFile("password.conf")))
        for (const auto* entry : document->getChildWithTagNameIterator("PAGE"))
            if (entry->getChildElementAllSubText("PAGE_NAME", {}) == page)
                password = entry->getChildElementAllSubText("PASSWORD", {});
    if (password.isNotEmpty() && query["PASSWORD"] != password)
        return text(401, "password required");
    HttpReply reply = text(302, "");
    // Escaped as a path, which answer() decodes again: "My Page.html" becomes "/My%20Page.html".
    reply.headers.push_back({ "Location", "/" + juce::URL::addEscapeChars(page, false).toStdString() });
    return reply;
}
} // namespace dravik::test
