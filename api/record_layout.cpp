// The records that cross the interface are a binary layout: on a 32-bit build
// their sizes and offsets are fixed; a 64-bit build keeps the field order and
// widens only the pointers.
#include <cstddef>

#include "chain/frame_records.h"
#include "zorvex.h"

#if defined(__i386__)
// The two stringised names join into the message, so a moved field stops the build with a text
// such as "FormatDesc.Pitch".
#define ZV_LAYOUT(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "." #field)

// The last field starts at 20 and takes four bytes, so the six fields fill the 24 bytes without
// padding.
static_assert(sizeof(FormatDesc) == 24, "FormatDesc");
ZV_LAYOUT(FormatDesc, Width, 0);
ZV_LAYOUT(FormatDesc, Pitch, 4);
ZV_LAYOUT(FormatDesc, Height, 8);
ZV_LAYOUT(FormatDesc, Width2, 12);
ZV_LAYOUT(FormatDesc, Height2, 16);
ZV_LAYOUT(FormatDesc, Format, 20);

// Two FormatDesc records of 24 bytes put Trailer at 48 and leave it the last 28 bytes.
static_assert(sizeof(InitParams) == 76, "InitParams");
ZV_LAYOUT(InitParams, Source, 0);
ZV_LAYOUT(InitParams, Destination, 24);
ZV_LAYOUT(InitParams, Trailer, 48);

// Three four-byte pointers come first, and Aux holds the other 20 bytes.
static_assert(sizeof(PlaneSet) == 32, "PlaneSet");
ZV_LAYOUT(PlaneSet, Y, 0);
ZV_LAYOUT(PlaneSet, U, 4);
ZV_LAYOUT(PlaneSet, V, 8);
ZV_LAYOUT(PlaneSet, Aux, 12);

// Start and Stop span eight bytes each. Flags ends at 32, a multiple of eight, so both fall into
// place whether the compiler aligns 64-bit integers to four or to eight bytes.
static_assert(sizeof(FrameDesc) == 48, "FrameDesc");
ZV_LAYOUT(FrameDesc, Y, 0);
ZV_LAYOUT(FrameDesc, U, 4);
ZV_LAYOUT(FrameDesc, V, 8);
ZV_LAYOUT(FrameDesc, Width, 12);
ZV_LAYOUT(FrameDesc, Height, 16);
ZV_LAYOUT(FrameDesc, PitchY, 20);
ZV_LAYOUT(FrameDesc, PitchUV, 24);
ZV_LAYOUT(FrameDesc, Flags, 28);
ZV_LAYOUT(FrameDesc, Start, 32);
ZV_LAYOUT(FrameDesc, Stop, 40);

static_assert(sizeof(BandRect) == 16, "BandRect");
ZV_LAYOUT(BandRect, Left, 0);
ZV_LAYOUT(BandRect, Top, 4);
ZV_LAYOUT(BandRect, Right, 8);
ZV_LAYOUT(BandRect, Bottom, 12);

static_assert(sizeof(ParamRecord) == 16, "ParamRecord");
ZV_LAYOUT(ParamRecord, Mask, 0);
ZV_LAYOUT(ParamRecord, Enabled, 4);
ZV_LAYOUT(ParamRecord, Level, 8);
ZV_LAYOUT(ParamRecord, Extra, 12);

// The order here is Top, Left, Bottom, Right, while BandRect has Left, Top, Right, Bottom, so the
// two cannot be copied onto each other as bytes.
static_assert(sizeof(ValidRect) == 16, "ValidRect");
ZV_LAYOUT(ValidRect, Top, 0);
ZV_LAYOUT(ValidRect, Left, 4);
ZV_LAYOUT(ValidRect, Bottom, 8);
ZV_LAYOUT(ValidRect, Right, 12);

static_assert(sizeof(CallbackRecord) == 8, "CallbackRecord");
ZV_LAYOUT(CallbackRecord, Fn, 0);
ZV_LAYOUT(CallbackRecord, User, 4);

// Beyond these three offsets only the total size is checked, so a swap among the other fields
// would go unnoticed here.
static_assert(sizeof(FrameSideInfo) == 312, "FrameSideInfo");
ZV_LAYOUT(FrameSideInfo, TableKind, 0);
ZV_LAYOUT(FrameSideInfo, QuantTable, 12);
ZV_LAYOUT(FrameSideInfo, QuantTableSize, 16);

static_assert(sizeof(ZorvexVersion) == 28, "ZorvexVersion");
ZV_LAYOUT(ZorvexVersion, Texts, 12);

static_assert(sizeof(ZorvexCreateParams) == 12, "ZorvexCreateParams");
ZV_LAYOUT(ZorvexCreateParams, Flags, 0);
ZV_LAYOUT(ZorvexCreateParams, Version, 4);
ZV_LAYOUT(ZorvexCreateParams, Threads, 8);
#undef ZV_LAYOUT
#endif
