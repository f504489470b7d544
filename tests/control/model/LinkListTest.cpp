// The list that holds the links of an IO point: whatever is asked of it reads as an array that
// took the same additions and removals reads, whether the removals were made at once or left
// as gaps inside removal scopes, short lists and long ones (which count their links) alike.
#include "model/XLinkList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace
{
/** Distinct addresses standing for links: the list never looks into what it holds. */
struct Links
{
    explicit Links(int count) : storage(static_cast<size_t>(count)) {}
    XComponent* at(size_t i) { return reinterpret_cast<XComponent*>(&storage[i]); }
    size_t size() const { return storage.size(); }

    struct alignas(16) Slot
    {
        char bytes[16];
    };
    std::vector<Slot> storage;
};

/** The list beside the array it should read as. */
struct Pair
{
    std::unique_ptr<XLinkList> list = std::make_unique<XLinkList>();
    std::vector<XComponent*> array;

    void add(XComponent* link)
    {
        list->add(link);
        array.push_back(link);
    }
    void remove(XComponent* link)
    {
        list->removeAllInstancesOf(link);
        array.erase(std::remove(array.begin(), array.end(), link), array.end());
    }
    void clear()
    {
        list->clear();
        array.clear();
    }
};

/** What can be asked without reading the entries: the size and each link. */
void expectAnswersAsTheArray(const Pair& pair, Links& links, const std::string& step)
{
    ASSERT_EQ(pair.list->size(), static_cast<int>(pair.array.size())) << step;
    ASSERT_EQ(pair.list->isEmpty(), pair.array.empty()) << step;
    for (size_t i = 0; i < links.size(); ++i)
        ASSERT_EQ(pair.list->contains(links.at(i)), std::count(pair.array.begin(), pair.array.end(), links.at(i)) != 0)
            << step << ", link " << i;
}

void expectReadsAsTheArray(const Pair& pair, const std::string& step)
{
    const auto& read = pair.list->XgetArray();
    ASSERT_EQ(std::vector<XComponent*>(read.begin(), read.end()), pair.array) << step;
    ASSERT_EQ(std::vector<XComponent*>(pair.list->begin(), pair.list->end()), pair.array) << step;
}
} // namespace

TEST(LinkListTest, ReadsAsAnArrayThatTookTheSameChangesInsideAndOutsideRemovalScopes)
{
    // Random changes from a fixed seed on two lists: additions (of links held already too),
    // removals, clearing, swapping the two, a list made anew, removal scopes opened and closed
    // (nested), and now and then the entries read. Few distinct links keep a list short; many
    // make it long, with its links counted.
    const struct
    {
        const char* name;
        unsigned seed;
        int distinct;
        int steps;
    } cases[] = {
        { "short lists", 1, 10, 4000 },
        { "lists about the length where they start counting", 2, 24, 6000 },
        { "long lists", 3, 200, 20000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Links links(c.distinct);
        std::mt19937 random(c.seed);
        const auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        Pair pairs[2];
        std::vector<std::unique_ptr<XLinkList::XRemovals>> scopes;

        for (int step = 0; step < c.steps; ++step)
        {
            Pair& pair = pairs[below(2)];
            const int choice = below(100);
            const std::string at = "step " + std::to_string(step) + " (" + std::to_string(choice) + ")";

            if (choice < 50)
                pair.add(links.at(static_cast<size_t>(below(c.distinct))));
            else if (choice < 80)
                pair.remove(pair.array.empty() || below(4) == 0 ? links.at(static_cast<size_t>(below(c.distinct)))
                                                                : pair.array[static_cast<size_t>(below(static_cast<int>(pair.array.size())))]);
            else if (choice < 82)
                pair.clear();
            else if (choice < 84)
            {
                pairs[0].list->swapWith(*pairs[1].list);
                std::swap(pairs[0].array, pairs[1].array);
            }
            else if (choice < 85)
            {
                // Gone while a scope that would close its gaps is open.
                pair.list = std::make_unique<XLinkList>();
                pair.array.clear();
            }
            else if (choice < 90)
            {
                if (scopes.size() < 2)
                    scopes.push_back(std::make_unique<XLinkList::XRemovals>());
            }
            else if (choice < 95)
            {
                if (! scopes.empty())
                    scopes.pop_back();
            }
            else
            {
                expectReadsAsTheArray(pair, at);
                continue;
            }

            for (const auto& each : pairs)
                expectAnswersAsTheArray(each, links, at);
        }

        scopes.clear();
        for (const auto& each : pairs)
        {
            expectAnswersAsTheArray(each, links, "at the end");
            expectReadsAsTheArray(each, "at the end");
        }
    }
}

TEST(LinkListTest, RemovalsInAScopeLeaveTheOthersInOrderOnceItEnds)
{
    // Every other link of a long list let go in a scope, then one added: it reads as it would
    // with each removal made at once, inside the scope and after it.
    Links links(101);
    Pair pair;
    for (size_t i = 0; i < 100; ++i)
        pair.add(links.at(i));

    {
        const XLinkList::XRemovals scope;
        for (size_t i = 0; i < 100; i += 2)
            pair.remove(links.at(i));
        expectAnswersAsTheArray(pair, links, "in the scope");
        pair.add(links.at(100));
        pair.remove(links.at(1));
        expectAnswersAsTheArray(pair, links, "added in the scope");
    }

    expectAnswersAsTheArray(pair, links, "after the scope");
    expectReadsAsTheArray(pair, "after the scope");
    ASSERT_EQ(pair.array.size(), 50u);
    EXPECT_EQ(pair.array.front(), links.at(3));
    EXPECT_EQ(pair.array.back(), links.at(100));
}
