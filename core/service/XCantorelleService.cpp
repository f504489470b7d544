#include "service/XCantorelleService.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"

std::unique_ptr<XCantorelleService> XCantorelleService::C_Singleton;
juce::CriticalSection XCantorelleService::C_singletonLock;
std::vector<XCantorelleService::Service> XCantorelleService::C_detectedServiceList;

XCantorelleService* XCantorelleService::XgetInstance()
{
    const juce::ScopedLock lock(C_singletonLock);
    if (C_Singleton == nullptr)
        C_Singleton = std::make_unique<XCantorelleService>();
    return C_Singleton.get();
}

void XCantorelleService::XclearInstance()
{
    std::unique_ptr<XCantorelleService> gone;
    {
        const juce::ScopedLock lock(C_singletonLock);
        gone = std::move(C_Singleton);
    }
}

XCantorelleService::XCantorelleService() : juce::Thread("Cantorelle Network Service")
{
}

XCantorelleService::~XCantorelleService()
{
    m_stop = true;
    signalThreadShouldExit();
    notify();
    stopThread(C_loopStepMs * 4 + 1000);
    XstopService();
}

bool XCantorelleService::XstartService(XDeviceID* ownIdentity, bool /*flag*/)
{
    const juce::ScopedLock lock(m_lock);
    XstopService();
    m_ownIdentity = ownIdentity;
    if (ownIdentity == nullptr)
        return false;
    m_client = std::make_shared<XURLClientConnection>();
    m_client->XaddURLListener(this);
    m_serviceList = std::make_unique<juce::NetworkServiceDiscovery::AvailableServiceList>(C_serviceType,
                                                                                          C_discoveryPort);
    m_serviceList->onChange = &XCantorelleService::XnetworkServiceChanged;
    m_stop = false;
    return true;
}

bool XCantorelleService::XstopService()
{
    std::unique_ptr<juce::NetworkServiceDiscovery::AvailableServiceList> list;
    std::shared_ptr<XURLClientConnection> client;
    {
        const juce::ScopedLock lock(m_lock);
        list = std::move(m_serviceList);
        client = std::move(m_client);
        m_stop = true;
    }
    if (client != nullptr)
        client->XremoveURLListener(this);
    // A request under way on another thread keeps its own reference to the client.
    return true;
}

bool XCantorelleService::XresumeServie()
{
    const juce::ScopedLock lock(m_lock);
    m_stop = false;
    return true;
}

void XCantorelleService::XsetDiscoveryAddressPrefix(const juce::String& prefix)
{
    const juce::ScopedLock lock(m_lock);
    m_addressPrefix = prefix;
}

juce::String XCantorelleService::XgetDiscoveryAddressPrefix() const
{
    const juce::ScopedLock lock(m_lock);
    return m_addressPrefix;
}

bool XCantorelleService::xrequest(const XDeviceID* identity, const juce::String& path, const char* method,
                                  const juce::String& body, juce::String& reply, int& status, bool& jsonOK,
                                  juce::var* json)
{
    status = 0;
    jsonOK = false;
    if (dynamic_cast<const XCantorelleDeviceID*>(identity) == nullptr)
        return false;
    std::shared_ptr<XURLClientConnection> client;
    {
        const juce::ScopedLock lock(m_lock);
        client = m_client;
    }
    if (client == nullptr)
        return false;
    const juce::String url = juce::String(C_httpPrefix) + identity->XgetDeviceIPString() + C_httpPortString + path;
    reply = client->XsendURLRequest(url, method, C_jsonContent, body, status, jsonOK);
    // Parsed here rather than read back from the client, whose last reply another thread's
    // request may already have replaced.
    if (json != nullptr && jsonOK)
        jsonOK = XCheckedNumber::XparseJSON(XUtility::XunescapeString(reply), *json).wasOk();
    return true;
}

bool XCantorelleService::XgetDeviceControlList(const XDeviceID* identity, juce::String& reply, juce::var& json)
{
    int status = 0;
    bool jsonOK = false;
    juce::String text;
    juce::var parsed;
    const bool sent = xrequest(identity, C_controlListCmd, C_httpGetCmd, {}, text, status, jsonOK, &parsed);
    reply = text;
    if (!sent || status != 200 || !jsonOK)
        return false;
    json = parsed;
    return true;
}

bool XCantorelleService::XsendDSPWrite(const XDeviceID* identity, const juce::String& path, int value)
{
    int status = 0;
    bool jsonOK = false;
    juce::String reply;
    return xrequest(identity, path, C_httpPutCmd, "[" + juce::String(value) + "]", reply, status, jsonOK, nullptr);
}

bool XCantorelleService::XsendDSPRead(const XDeviceID* identity, const juce::String& path, juce::String& value)
{
    int status = 0;
    bool jsonOK = false;
    juce::String reply;
    juce::var parsed;
    if (!xrequest(identity, path, C_httpGetCmd, {}, reply, status, jsonOK, &parsed) || status != 200 || !jsonOK)
        return false;
    if (!parsed.isArray() || parsed.size() < 1)
        return false;
    // The first element taken as a floating-point number, whatever it is: "5.6" gives 5.6, true
    // gives 1, a text that is no number 0.
    value = juce::String(static_cast<double>(parsed[0]));
    return true;
}

void XCantorelleService::XnetworkServiceChanged()
{
    const juce::int64 now = juce::Time::currentTimeMillis();
    // Held for the whole pass, so that the instance cannot be deleted under it.
    const juce::ScopedLock singletonLock(C_singletonLock);
    XCantorelleService* service = C_Singleton.get();
    if (service == nullptr)
        return;
    const juce::ScopedLock lock(service->m_lock);
    if (service->m_serviceList == nullptr)
        return; // stopped while the change was on its way
    service->XprocessDiscoveredServices(service->m_serviceList->getServices(), now);
}

void XCantorelleService::XprocessDiscoveredServices(const std::vector<Service>& services, juce::int64 nowMs)
{
    const juce::ScopedLock lock(m_lock);
    C_detectedServiceList = services;
    const int prefixLength = static_cast<int>(std::char_traits<char>::length(C_cantorellePrefix));
    for (const auto& service : services)
    {
        if (service.lastSeen.toMilliseconds() + C_freshMs <= nowMs)
            continue;
        const juce::String address = service.address.toString();
        if (!address.startsWith(m_addressPrefix))
            continue;
        // A description without a MAC after the prefix names no device: without this check
        // its zeroed bytes would announce a device 0. The all-zero MAC names none either.
        unsigned char mac[6] = {};
        const bool parsed = XUtility::XconvertStringToMacAddress(service.description.substring(prefixLength), mac);
        const auto deviceID = static_cast<uint64_t>(XUtility::XconvertMacAddressToID(mac));
        if (!parsed || deviceID == 0)
        {
            XLogger::Xlog(XLOG_WARNING, "XCantorelleService: announcement without a MAC address skipped: "
                                            + service.description);
            continue;
        }
        const juce::String model = service.description.upToFirstOccurrenceOf("-", false, false);

        m_deviceListeners.call([&](XCantorelleDeviceServiceListener& listener) {
            bool newDevice = false;
            listener.XDeviceHeartBeatReceived(deviceID, newDevice);
            if (newDevice)
                listener.XNewDeviceHeartBeatReceived(deviceID, model, address, {}, {}, false);
        });
        m_deviceListeners.call(
            [&](XCantorelleDeviceServiceListener& listener) { listener.XupdateDeviceOnlineCount(deviceID, 0); });
    }
}

void XCantorelleService::run()
{
    m_stop = false;
    try
    {
        while (!threadShouldExit() && !m_stop)
            wait(C_loopStepMs);
    }
    catch (...)
    {
        XLogger::Xlog(XLOG_ERROR, "XCantorelleService->run: Exception detected! Skipping...");
    }
}

void XCantorelleService::XURLCompleted(int, const juce::String& url, bool, int status, bool& jsonOK,
                                       const juce::String&)
{
    if (status == 200 && jsonOK)
        XLogger::Xlog(XLOG_ERROR, "XCantorelleService::XURLCompleted Detected unexpected IP address : "
                                      + url.fromFirstOccurrenceOf(C_httpPrefix, false, false)
                                            .upToFirstOccurrenceOf(C_httpPortString, false, false));
}
