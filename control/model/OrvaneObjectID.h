#pragma once
// The object ID of the object model: the kind of an object and the ID of the definition that
// describes it. IDs fall into families by range (DSP blocks, IO points, links, containers,
// devices, control-logic blocks, ...); the factory decides the class of each ID.
#include <cstdint>

using OrvaneObjectID = std::int32_t;

/** "No object": the object ID of an element without DEF_ID, and of a fresh object before the
    factory gives it its own. */
constexpr OrvaneObjectID C_noObjectID = 9999999;

/** The class family code of every class that belongs to no family of its own. */
constexpr int C_noClassFamilyCode = 9999999;
