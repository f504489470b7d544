// The target string of a parameter, "/DSP/<module>/<perm ID>/<type>/<channel>/<aux>/<param>"
// (or "/CTL/", "/D_B/"), as requests and image records carry it.
//
// Properties:
//  - a target that decodes leaves the identity holding its canonical form, which is exactly
//    what the writer builds from the decoded fields, and which decodes again to the same
//    fields (reading and writing agree);
//  - a target that does not decode leaves the identity as it was;
//  - the identity's proxy key is the hash the Dravik codec gives the canonical target when
//    it arrives in a frame, so that a received value finds its parameter.
#include "FuzzSupport.h"

#include "parameter/XDSPOrvaneParameterID.h"
#include "protocol/XDravikMessage.h"

#include <cstring>
#include <memory>
#include <string>

namespace
{
struct Fields
{
    XDravikProcessType process;
    juce::String name;
    unsigned short perm;
    unsigned char type, channel, aux, param;
    bool operator==(const Fields& o) const
    {
        return process == o.process && name == o.name && perm == o.perm && type == o.type && channel == o.channel
               && aux == o.aux && param == o.param;
    }
};

Fields fieldsOf(const XDSPOrvaneParameterID& id)
{
    return { id.XgetDravikProcessorType(), id.XgetModuleDefinitionName(), id.XgetModulePermID(), id.XgetDSPModType(),
             id.XgetDSPChannelID(), id.XgetDSPAuxID(), id.XgetDSPParamID() };
}

XDSPOrvaneParameterID startingIdentity()
{
    XDSPOrvaneParameterID id;
    id.XsetDSPDeviceType(OrvaneDSPType_Dravik);
    id.XdecodeParameterFromControlString(juce::String("/DSP/Start/1/2/3/4/5"));
    return id;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dravik::fuzz::prepareProcess();
    XDravikMessage::XinitializeSubSystem();
    if (size > 1024)
        return 0;
    // Exactly the target's bytes, so that a read past them is seen.
    std::unique_ptr<char[]> bytes(new char[size > 0 ? size : 1]);
    if (size > 0)
        std::memcpy(bytes.get(), data, size);

    XDSPOrvaneParameterID id = startingIdentity();
    const Fields before = fieldsOf(id);
    const juce::String targetBefore = id.XgetProtocolTargetString();
    const bool decoded = id.XdecodeParameterFromControlString(bytes.get(), static_cast<uint32_t>(size));
    if (!decoded)
    {
        DRAVIK_FUZZ_CHECK(fieldsOf(id) == before && id.XgetProtocolTargetString() == targetBefore,
                          "a refused target leaves the identity alone");
        return 0;
    }

    const Fields fields = fieldsOf(id);
    const juce::String canonical = id.XgetProtocolTargetString();
    DRAVIK_FUZZ_CHECK(!fields.name.containsChar('/'), "a module name holds no /");
    DRAVIK_FUZZ_CHECK(canonical
                          == XDSPOrvaneParameterID::XgenerateProtocolTargetString(fields.process, fields.name, fields.perm,
                                                                                  fields.type, fields.channel,
                                                                                  fields.aux, fields.param),
                      "the stored target is the writer's form of the fields");

    XDSPOrvaneParameterID again = startingIdentity();
    DRAVIK_FUZZ_CHECK(again.XdecodeParameterFromControlString(canonical), "the canonical target decodes: "
                                                                               + canonical.toStdString());
    DRAVIK_FUZZ_CHECK(fieldsOf(again) == fields && again.XgetProtocolTargetString() == canonical,
                      "the canonical target decodes to the same fields");

    // The key a received value is looked up by.
    const std::string wire = canonical.toStdString();
    if (wire.size() <= XDravikMessage::C_maxTargetLookupLength)
    {
        juce::int64 hash = 0;
        XDravikMessage::XdetermineTargetID(wire.data(), static_cast<uint32_t>(wire.size()), hash);
        DRAVIK_FUZZ_CHECK(id.XregenerateProxyKey() == hash, "the proxy key is the codec's hash of the target");
    }
    return 0;
}
