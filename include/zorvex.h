// Zorvex video enhancement engine: the host's interface.
//
// A host loads libzorvex.so, creates an engine with ZorvexCreate, initialises
// it with a source and a destination picture format, switches features on
// with SetParam and then pushes frames in with AddFrame and pulls enhanced
// frames out with GetFrame. Every call returns a result code (ZV_RESULT_*
// below); none throws.
#ifndef ZORVEX_H
#define ZORVEX_H

#include <stdint.h>

#define ZORVEX_API __attribute__((visibility("default")))

// ---------------------------------------------------------------------------
// Result codes (signed 32-bit), returned by every operation.
enum : int32_t {
  RESULT_OK = 0,           // done; from GetFrame: a frame delivered, nothing pending
  RESULT_NEED_INPUT = 1,   // no output yet
  RESULT_UNAVAILABLE = 2,  // a strategy's Init: the feature cannot run here
  RESULT_QUEUED = 4,       // AddFrame: stored unprocessed for GetFrame
  RESULT_MORE_OUTPUT = 5,  // GetFrame: delivered, and another frame is pending
  RESULT_FAILED = -1,
  RESULT_INVALID_ARG = -2,
  RESULT_NO_MEMORY = -3,
  RESULT_UNSUPPORTED = -4,
};

// Picture format codes.
enum : uint32_t {
  FORMAT_PLANAR420 = 4,  // Y plane, quarter-size U and V planes
  FORMAT_PACKED422 = 8,  // packed 4:2:2, byte order Y0 U Y1 V
};

// A GetFrame whose start time is this value drains the frames that temporal
// filters hold back.
constexpr int64_t TIMESTAMP_FLUSH = -1000000000LL;

// Control ids of IZorvexAccess::Control.
enum : uint32_t {
  CONTROL_SET_SIDE_INFO = 0x1000001,      // in: FrameSideInfo*
  CONTROL_SET_CALLBACK = 0x1000002,       // in: CallbackRecord*
  CONTROL_SET_DEFAULT_INPUT = 0x1000003,  // in: PlaneSet* (used when AddFrame's Y is null)
  CONTROL_SET_SPLIT_MODE = 0x1000004,     // in: uint32_t* split mode
  CONTROL_GET_VALID_RECT = 0x1000005,     // out: ValidRect*
};

// Split modes.
enum : uint32_t {
  SPLIT_OFF = 1,
  SPLIT_HALF = 2,          // the left part shows the unprocessed source
  SPLIT_SIDE_BY_SIDE = 3,  // a central part of the source beside the result
};

// Public feature bits: what a host queries with ZorvexGetCaps and switches
// with SetParam.
enum : uint32_t {
  FEATURE_DELIGHT = 0x1,            // lighting curve from the luma histogram
  FEATURE_DENOISE = 0x2,            // motion-compensated denoising
  FEATURE_DEBLOCK = 0x4,
  FEATURE_SHARPEN = 0x8,
  FEATURE_RESIZE = 0x10,            // scaling to the destination size, with sharpening
  FEATURE_RESERVED = 0x20,          // refused by the capability query
  FEATURE_RESIZE_2X = 0x40,         // exact 2x up-scaling, with sharpening
  FEATURE_RESIZE_2X_AVERAGE = 0x80, // exact 2x up-scaling by averaging, with sharpening
  FEATURE_CLEANUP = 0x100,          // deblocking, spatial denoising, edge anti-aliasing, sharpening
  FEATURE_FRAME_RATE_UP = 0x200,    // motion-compensated frame interpolation
  FEATURE_STEREO_3D = 0x400,        // 2D-to-3D conversion
  FEATURE_STABILIZE = 0x800,
};

// Host callback events (the callback and its record are further below).
enum : uint32_t {
  // Sent by every AddFrame that passes its checks, before any filter runs.
  // a: const int64_t* the frame's start time; b: the engine's FrameSideInfo,
  // zeroed, for the callback to fill; user: the record's User. The answer is
  // not read: return RESULT_OK. A quantiser table handed here must stay
  // valid until the callback fills the record again, or the engine is
  // freed: the engine keeps the record and lends it to its filters in the
  // GetFrame calls that follow, a drain's included.
  CALLBACK_GET_SIDE_INFO = 0x1000001,
  // Sent at the end of every GetFrame and of every AddFrame whose result is
  // negative. a: the engine's FrameSideInfo; b and user: null. The answer
  // REPLACES that call's result, which the callback is not told. A callback
  // answering RESULT_OK makes every GetFrame report a frame delivered: a
  // drain never ends, and frames carrying the flush time come out. So set
  // User only across AddFrame (null it with CONTROL_SET_CALLBACK before
  // GetFrame, so that GetFrame returns the engine's own result) and answer
  // this event with a failure, RESULT_FAILED: it then reaches the callback
  // only from an AddFrame that failed.
  CALLBACK_RELEASE_SIDE_INFO = 0x1000002,
};

// ---------------------------------------------------------------------------
// Records. Every word is 32 bits; on a 32-bit build sizes and offsets are
// exactly as commented, on a 64-bit build only the pointers widen.

// One picture format (24 bytes).
struct FormatDesc {
  uint32_t Width;    // pixels
  uint32_t Pitch;    // row stride in bytes (luma stride; chroma stride is half)
  uint32_t Height;   // rows
  uint32_t Width2;   // not read by the engine
  uint32_t Height2;  // not read by the engine
  uint32_t Format;   // FORMAT_*
};

// The block given to Init (76 bytes).
struct InitParams {
  FormatDesc Source;
  FormatDesc Destination;
  uint32_t Trailer[7];  // copied, never read
};

// A picture as the host hands it over or receives it (32 bytes).
struct PlaneSet {
  uint8_t* Y;  // luma plane, or the packed picture
  uint8_t* U;
  uint8_t* V;
  uint32_t Aux[5];  // not interpreted by the engine
};

// Feature parameters (16 bytes).
enum : uint32_t {
  PARAM_MASK_ENABLED = 0x1,
  PARAM_MASK_LEVEL = 0x2,
  PARAM_MASK_EXTRA = 0x4,
};
struct ParamRecord {
  uint32_t Mask;  // PARAM_MASK_* bits: which of the fields below are valid
  uint32_t Enabled;
  uint32_t Level;
  uint32_t Extra;
};

// The part of the output holding valid picture (16 bytes); Bottom and Right
// are exclusive.
struct ValidRect {
  uint32_t Top;
  uint32_t Left;
  uint32_t Bottom;
  uint32_t Right;
};

// The host callback: called only when both Fn and User are non-null. With
// Fn set and User null it is called for neither event, and the filters still
// get the side information the engine holds. What it must answer to each
// event: see CALLBACK_* above.
typedef int32_t (*ZorvexCallbackFn)(uint32_t event, void* a, void* b, void* user);
struct CallbackRecord {  // 8 bytes
  ZorvexCallbackFn Fn;
  void* User;
};

// Per-frame side information from the decoder (312 bytes).
struct FrameSideInfo {
  uint32_t TableKind;        // 0-3: kind of the quantiser table
  uint32_t Reserved0[2];     // 4-11
  uint8_t* QuantTable;       // 12-15: one entry per 16x16 macroblock; null = none
  uint32_t QuantTableSize;   // 16-19: bytes
  uint32_t Reserved1[73];    // 20-311
};

// Version record of ZorvexGetVer (28 bytes).
struct ZorvexVersion {
  uint32_t Major;
  uint32_t Minor;
  uint32_t Build;
  const char* Texts[4];  // static texts
};

// Parameters of ZorvexCreate (12 bytes).
enum : uint32_t {
  CREATE_VERSION_VALID = 0x1,
  CREATE_THREADS_VALID = 0x2,
};
struct ZorvexCreateParams {
  uint32_t Flags;    // CREATE_* bits
  uint32_t Version;  // interface version; 1 when CREATE_VERSION_VALID is clear
  uint32_t Threads;  // worker count; 0 (or CREATE_THREADS_VALID clear) = one per processor
};

// Init and Uninit act only with this flag.
constexpr uint32_t INIT_FLAG_ENGINE = 0x2;

// Capability query (24 bytes): the caller's limits in, the machine's out.
constexpr uint32_t CAPS_KIND_FEATURES = 1;  // the one kind ZorvexGetCaps answers
enum : uint32_t {
  CAPS_LEVEL_FULL = 0,
  CAPS_LEVEL_NONE = 4,
  CAPS_LEVEL_LIMITED = 8,
};
struct ZorvexCaps {
  uint32_t Reserved;      // left as the caller set it
  uint32_t Level;         // out: CAPS_LEVEL_*
  uint32_t MaxWidth;      // in: the caller's limit, 0 = 65535; out: the smaller of it and the machine's
  uint32_t MaxHeight;     // likewise, rows
  uint32_t MaxFrameRate;  // likewise, frames per second
  uint32_t Format;        // out: FORMAT_PLANAR420
};

// ---------------------------------------------------------------------------
// The engine, as ZorvexCreate hands it to the host.
class IZorvexAccess {
 public:
  virtual ~IZorvexAccess() {}
  virtual int32_t Init(uint32_t flags, InitParams* params) = 0;
  virtual int32_t Uninit(uint32_t flags) = 0;
  virtual int32_t Reset(uint32_t ignored) = 0;
  virtual int32_t AddFrame(PlaneSet* input, int64_t start, int64_t stop) = 0;
  virtual int32_t GetFrame(PlaneSet* output, int64_t* start, int64_t* stop) = 0;
  virtual int32_t GetParam(uint32_t feature, ParamRecord* out) = 0;
  virtual int32_t SetParam(uint32_t feature, ParamRecord* in) = 0;
  virtual int32_t Control(uint32_t id, void* in, void* out) = 0;
};

extern "C" {
ZORVEX_API int32_t ZorvexGetVer(ZorvexVersion* version);
// 0 when at least one requested feature runs here (caps filled); -4 for a
// kind other than 1, nothing offered, FEATURE_RESERVED, or a sibling library
// that a requested feature needs missing from the engine's folder or there
// but unable to serve (not a library, an entry point missing, its start-up
// refusing); -2 for a null record.
ZORVEX_API int32_t ZorvexGetCaps(uint32_t kind, uint32_t features, ZorvexCaps* caps);
ZORVEX_API IZorvexAccess* ZorvexCreate(const ZorvexCreateParams* params, int32_t* error);
ZORVEX_API int32_t ZorvexFree(IZorvexAccess* engine);
}

#endif  // ZORVEX_H
