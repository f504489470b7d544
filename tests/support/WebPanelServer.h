#pragma once
// What a site master's web server does for the exported web pages, on loopback for a browser:
// it serves the exported folder (pages, object lists, "webserver.conf", "password.conf") and
// the built-in resources (styles, scripts), and answers the pages' server scripts:
// - "cgi/XDSPWrite.php?PAGE=&DEV=&NAME=&MT=&MOD=&CH=&AUX=&PARAM=&VALUE=" is taken only when
//   "webserver.conf" lists that parameter with that page among its PAGE numbers; it becomes a
//   Set of the target "/DSP/NAME/MOD/MT/CH/AUX/PARAM" on device DEV (answer "OK"; 403 when
//   refused, 502 when the device did not take it);
// - "cgi/XDSPReadPage.php?PAGE=" reads every parameter listed for the page and answers one line
//   "DEV/NAME/MT/MOD/CH/AUX/PARAM=value" each;
// - "cgi/XLogin.php?PAGE=<page>.html" sends the browser on to the page when "password.conf"
//   holds no password for it, or when the request's PASSWORD matches it.
// The device is reached through the two functions the test gives.
#include "../core/net/BeastHttpServer.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace dravik::test
{
class WebPanelServer
{
public:
    /** Reads the target of the device (DEV as the configuration writes it); none on failure. */
    using Read = std::function<std::optional<std::string>(const std::string& device, const std::string& target)>;
    /** Sets the target of the device to the value; false when the device refused it. */
    using Write = std::function<bool(const std::string& device, const std::string& target, const std::string& value)>;

    WebPanelServer(const juce::File& exportedFolder, const juce::File& resourceFolder, Read read, Write write);

    bool isListening() const { return http.isListening(); }
    /** "http://127.0.0.1:<port>/" + path. */
    std::string url(const std::string& path) const { return http.url("/" + path); }

    /** The paths asked for that no file answered (the pages' missing resources). */
    std::vector<std::string> missing() const;
    /** The writes refused for their page, as "PAGE <n> <target>". */
    std::vector<std::string> refusedWrites() const;
    /** The writes handed to the device, as "<target>=<value>". */
    std::vector<std::string> takenWrites() const;

private:
    struct Parameter
    {
        std::string device, name, type, module, channel, aux, parameter;
        std::vector<int> pages;

        std::string target() const;
        std::string key() const;
    };

    HttpReply answer(const HttpRecord& request);
    HttpReply file(const std::string& path);
    HttpReply write(const juce::StringPairArray& query);
    HttpReply readPage(const juce::StringPairArray& query);
    HttpReply login(const juce::StringPairArray& query);
    std::vector<Parameter> parameters() const;

    juce::File exported;
    juce::File resources;
    Read reader;
    Write writer;

    mutable std::mutex lock;
    std::vector<std::string> notFound;
    std::vector<std::string> refused;
    std::vector<std::string> taken;

    BeastHttpServer http; // last: it answers with the members above until it is gone
};
} // namespace dravik::test
