#include "image/XImageRecordReader.h"

#include "foundation/XCheckedNumber.h"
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

        // Target and value are text; a record whose bytes are no UTF-8 names nothing this
        // walk can use. Its bounds were found all the same, so the walk passes over it like a
        // target that does not decode, and the records after it still read.
        juce::String targetText;
        juce::String valueText;
        if (! XUtility::XconvertUTF8ToString(target, targetLength, targetText)
            || ! XUtility::XconvertUTF8ToString(valueBytes, valueLength, valueText))
        {
            XLogger::Xlog(XLOG_ERROR, juce::String(caller) + ": record is not valid UTF-8");
            continue;
        }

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

        value = XCheckedNumber::XreadInt(valueText);
        return true;
    }

    return false;
}
