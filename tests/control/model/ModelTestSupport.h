#pragma once
// Small classes and helpers for the object-model tests: leaf classes of the model's bases,
// registered with the factory at object IDs that no layer of the engine uses, and the XML an
// object writes, as text.
#include "../../core/CapturedLog.h"
#include "TestSupport.h"

#include "definitions/XDefinitionLibraryManager.h"
#include "foundation/XMessageThreadLock.h"
#include "foundation/XXMLUtility.h"
#include "model/XDocumentContainer.h"
#include "model/XNamedComponent.h"
#include "model/XObjectFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dravik::test
{
// IDs far above every family of the engine (6000000 and up are unknown to it).
constexpr OrvaneObjectID C_testComponentID = 7100001;
constexpr OrvaneObjectID C_testOtherComponentID = 7100002;
constexpr OrvaneObjectID C_testDocumentID = 7100010;
constexpr OrvaneObjectID C_testNamedDocumentID = 7100011;
constexpr OrvaneObjectID C_testCheckedDocumentID = 7100012;
constexpr OrvaneObjectID C_testNamedContainerID = 7100013;
constexpr int C_testComponentFamily = 500004;

/** A plain named component, written as a "COMPONENT" element. */
class XTestComponent : public XNamedComponent
{
public:
    bool XupdateXML(juce::FileOutputStream* stream, bool a, bool b, bool c) override
    {
        return XXMLUtility::XappendText(stream, "\n<COMPONENT") && XNamedComponent::XupdateXML(stream, a, b, c)
               && XXMLUtility::XappendText(stream, "\n</COMPONENT>");
    }
};

/** A document container whose children are "COMPONENT" elements, written as "DOCUMENT". */
class XTestDocument : public XDocumentContainer
{
public:
    static inline const juce::String C_childNames[] = { "COMPONENT" };

    XTestDocument() { xsetAllowedChildElementNames(C_childNames, 1); }

    bool XupdateXML(juce::FileOutputStream* stream, bool a, bool b, bool c) override
    {
        return XXMLUtility::XappendText(stream, "\n<DOCUMENT") && XDocumentContainer::XupdateXML(stream, a, b, c)
               && XXMLUtility::XappendText(stream, "\n</DOCUMENT>");
    }
};

/** A named container without undo whose children are "COMPONENT" elements. */
class XTestNamedContainer : public XNamedContainer
{
public:
    XTestNamedContainer() { xsetAllowedChildElementNames(XTestDocument::C_childNames, 1); }
};

/** Registers the test classes for the life of the object. */
class ScopedTestRows
{
public:
    ScopedTestRows()
        : rows { XObjectFactory::XclassRow<XTestComponent>(C_testComponentID, C_testOtherComponentID, C_testComponentFamily),
                 XObjectFactory::XclassRow<XTestDocument>(C_testDocumentID, C_testDocumentID),
                 XObjectFactory::XclassRow<XTestDocument>(C_testNamedDocumentID, C_testNamedDocumentID, C_noClassFamilyCode, true),
                 XObjectFactory::XclassRow<XTestDocument>(C_testCheckedDocumentID, C_testCheckedDocumentID,
                                                          C_noClassFamilyCode, true, true),
                 XObjectFactory::XclassRow<XTestNamedContainer>(C_testNamedContainerID, C_testNamedContainerID) }
    {
        EXPECT_TRUE(XObjectFactory::XaddRows(rows));
    }
    ~ScopedTestRows() { XObjectFactory::XremoveRows(rows); }
    ScopedTestRows(const ScopedTestRows&) = delete;
    ScopedTestRows& operator=(const ScopedTestRows&) = delete;

private:
    std::vector<XObjectFactoryRow> rows;
};

/** A fixture's own rows for the life of the object, taken in place of the rows the factory holds
    for any of their IDs: a case before may have registered the program's layers in this process,
    which a process of its own would not hold. The displaced rows come back afterwards. For rows
    of a few IDs each (every ID of them is looked up). */
class ScopedRowsInPlace
{
public:
    explicit ScopedRowsInPlace(std::vector<XObjectFactoryRow> made) : rows(std::move(made))
    {
        for (const auto& row : rows)
            for (OrvaneObjectID id = row.first; id <= row.last; ++id)
            {
                XObjectFactoryRow held;
                if (XObjectFactory::XfindRow(id, held) && std::find(displaced.begin(), displaced.end(), held) == displaced.end())
                {
                    displaced.push_back(held);
                    XObjectFactory::XremoveRows({ held });
                }
            }
        taken = XObjectFactory::XaddRows(rows);
    }
    ~ScopedRowsInPlace()
    {
        XObjectFactory::XremoveRows(rows);
        XObjectFactory::XaddRows(displaced);
    }
    ScopedRowsInPlace(const ScopedRowsInPlace&) = delete;
    ScopedRowsInPlace& operator=(const ScopedRowsInPlace&) = delete;

    /** Whether every row was taken. */
    bool wasTaken() const { return taken; }

private:
    std::vector<XObjectFactoryRow> rows;
    std::vector<XObjectFactoryRow> displaced;
    bool taken = false;
};

/** A definition in one of the manager's libraries for the life of the object, so that
    components of that ID find one. By default an empty definition of the container library. */
class ScopedDefinition
{
public:
    ScopedDefinition(OrvaneObjectID id, const juce::String& name, const juce::String& description)
        : ScopedDefinition(OrvaneDefintionLibraryType_Container, id, std::make_unique<XContainerDefinition>())
    {
        held->XsetDefinitionName(name);
        held->XsetDefinitionDescription(description);
    }
    ScopedDefinition(OrvaneDefintionLibraryType type, OrvaneObjectID id, std::unique_ptr<XObjectDefinition> definition)
        : library(XDefinitionLibraryManager::XgetInstance()->XgetLibrary(type)), id(id)
    {
        definition->XsetDefinitionID(static_cast<unsigned int>(id));
        held = definition.get();
        EXPECT_TRUE(library->XreplaceDefinition(static_cast<unsigned int>(id), definition.release()));
    }
    ~ScopedDefinition() { library->XremoveDefinition(static_cast<unsigned int>(id)); }
    ScopedDefinition(const ScopedDefinition&) = delete;
    ScopedDefinition& operator=(const ScopedDefinition&) = delete;

    XObjectDefinitionLibrary* library;
    OrvaneObjectID id;
    XObjectDefinition* held = nullptr;
};

/** Builds an object through the factory as the class T (null when it is not one). */
template <class T>
std::unique_ptr<T> make(OrvaneObjectID id, XBaseObject* parent = nullptr)
{
    std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(id, parent, nullptr));
    auto* typed = dynamic_cast<T*>(made.get());
    if (typed == nullptr)
        return nullptr;
    made.release();
    return std::unique_ptr<T>(typed);
}

/** What the writer wrote to a stream, and its result. */
struct Written
{
    bool result = false;
    std::string text;
};

inline Written writtenBy(const std::function<bool(juce::FileOutputStream*)>& writer)
{
    TempFolder folder;
    const juce::File file = folder.child("written.xml");
    Written written;
    {
        juce::FileOutputStream stream(file);
        written.result = writer(&stream);
    }
    written.text = readText(file);
    return written;
}

/** A file stream whose n-th write fails (0: none does); it counts the writes asked of it. */
class FailingWriteStream : public juce::FileOutputStream
{
public:
    FailingWriteStream(const juce::File& file, int failingWrite) : juce::FileOutputStream(file), failAt(failingWrite) {}

    bool write(const void* data, size_t size) override
    {
        ++attempts;
        return attempts != failAt && juce::FileOutputStream::write(data, size);
    }

    int attempts = 0;

private:
    int failAt;
};

/** The writes of the writer whose failure it reports as success: it runs once for each write it
    makes, with that one failing. */
inline std::vector<int> failuresReportedAsSuccess(const std::function<bool(juce::FileOutputStream*)>& writer)
{
    TempFolder folder;
    int total = 0;
    {
        FailingWriteStream counting(folder.child("all.xml"), 0);
        EXPECT_TRUE(writer(&counting));
        total = counting.attempts;
    }
    EXPECT_GT(total, 0);
    std::vector<int> reported;
    for (int k = 1; k <= total; ++k)
    {
        FailingWriteStream stream(folder.child("w" + juce::String(k) + ".xml"), k);
        if (writer(&stream))
            reported.push_back(k);
    }
    return reported;
}

inline std::unique_ptr<juce::XmlElement> parsed(const std::string& text)
{
    return juce::parseXML(juce::String::fromUTF8(text.c_str()));
}

/** Records what a container tells its listeners. */
class RecordingContainerListener : public XContainerListener
{
public:
    void XchildAddedHandler(XBaseObject* child) override { added.push_back(child); }
    void XchildRemovedHandler(XBaseObject* child) override { removed.push_back(child); }
    void XcontainerSizeChangedHandler(int width, int height) override { sizes.emplace_back(width, height); }
    void XcontainerBackgroundChangedHandler(juce::String&, juce::String&) override {}
    void XundoStartedHandler() override { ++undoStarted; }
    void XundoFinishedHandler() override { ++undoFinished; }

    std::vector<XBaseObject*> added;
    std::vector<XBaseObject*> removed;
    std::vector<std::pair<int, int>> sizes;
    int undoStarted = 0;
    int undoFinished = 0;
};

/** Counts the change messages it receives. */
class CountingListener : public juce::ChangeListener
{
public:
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
    std::atomic<int> count { 0 };
};

/** Waits (on a running message loop) until every change message sent before the call has
    been delivered: messages are delivered in order, so once the sentinel's own has come, any
    earlier one has too. */
class ChangeMessageSettler
{
public:
    ChangeMessageSettler()
    {
        const XMessageThreadLock lock(nullptr);
        sentinel.addChangeListener(&listener);
    }
    ~ChangeMessageSettler()
    {
        const XMessageThreadLock lock(nullptr);
        sentinel.removeChangeListener(&listener);
    }
    ChangeMessageSettler(const ChangeMessageSettler&) = delete;
    ChangeMessageSettler& operator=(const ChangeMessageSettler&) = delete;

    bool settle()
    {
        const int before = listener.count;
        sentinel.sendChangeMessage();
        return eventually([&] { return listener.count > before; });
    }

private:
    CountingListener listener;
    juce::ChangeBroadcaster sentinel;
};

/** Records the components that are really destroyed. */
class DestroyedCounter : public XComponentDestroyedListener
{
public:
    void XcomponentDestroyedHandler(XBaseObject* component) override { destroyed.push_back(component); }
    std::vector<XBaseObject*> destroyed;
};

// The factory's lines for an ID it builds nothing for.
inline const std::string C_unknownIDText = "XBaseObject->XcreateObject: Unknown object ID ";
inline const std::string C_dspProcessorText = "XBaseObject->XcreateObject: Should not instantiate DSP Processor Object object ID ";
inline const std::string C_notImplementedText = "XBaseObject->XcreateObject: Not Yet Implemented object ID ";

/** The lines the factory logs when it builds nothing for the ID: each text of before (the
    unknown or the DSP processor text) with the ID, then the not-implemented line. */
inline std::vector<LoggedLine> refusedCreationLines(OrvaneObjectID id, const std::vector<std::string>& before)
{
    std::vector<LoggedLine> lines;
    for (const auto& text : before)
        lines.push_back(errorLine(text + std::to_string(id)));
    lines.push_back(errorLine(C_notImplementedText + std::to_string(id)));
    return lines;
}

/** A fixture with the test classes registered and the log captured where asked. */
class ModelTest : public LogCaptureTest
{
protected:
    ScopedTestRows testRows;
};
} // namespace dravik::test
