#include "image/XImageRecordReader.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "parameter/XDSPOrvaneParameterID.h"

bool XImageRecordReader::XreadNextParameter(const char* caller, unsigned char* records, unsigned int recordsLength,
                                            unsigned int& position, unsigned long long deviceID,
                                            XDSPOrvaneParameterID& param, int& value)
{
    unsigned char* target = nullptr;
    unsigned char* valueBytes = nullptr;
    unsigned int targetLength = 0;
    unsigned int valueLength = 0;

    while (XUtility::XobtainNextTargetDataPairFromBuffer(records, recordsLength, position, target, targetLength,
                                                         valueBytes, valueLength))
    {
        if (target == nullptr || targetLength == 0)
            return false;

        const juce::String targetText = juce::String::fromUTF8(reinterpret_cast<const char*>(target),
                                                               static_cast<int>(targetLength));

        // Decoded into a copy: a target that names no parameter must neither stop the walk
        // nor leave the caller's identity holding part of it (or the previous record's
        // coordinates under a value that belongs to something else).
        XDSPOrvaneParameterID candidate(param);
        candidate.XsetDevicePhysicalID(deviceID);

        if (! candidate.XdecodeParameterFromControlString(targetText))
        {
            XLogger::Xlog(XLOG_ERROR, juce::String(caller) + ": Cannot decode target : " + targetText);
            continue;
        }

        param = candidate;
        param.XregenerateProxyKey();

        value = valueLength == 0
                    ? 0
                    : juce::String::fromUTF8(reinterpret_cast<const char*>(valueBytes), static_cast<int>(valueLength)).getIntValue();
        return true;
    }

    return false;
}
