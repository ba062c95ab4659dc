// The device interface the layer draws through, in Direct3D 9's own terms:
// the documented enumeration values and result codes, and the objects the
// layer calls (system, device, surface, texture, vertex declaration).
// Back-ends: gl/ executes on OpenGL, record/ records calls for tests.
#pragma once
#include <cstddef>
#include <cstdint>

using DxHresult = int32_t;

// Failure codes have bit 31 set, so the int32_t cast makes them negative. DxFailed relies on that
// sign alone, and dropping the cast or the top bit from a new code would turn it into a success.
inline constexpr DxHresult D3D_OK = 0;
inline constexpr DxHresult D3DERR_WRONGTEXTUREFORMAT = int32_t(0x88760818u);
inline constexpr DxHresult D3DERR_OUTOFVIDEOMEMORY = int32_t(0x8876017Cu);
inline constexpr DxHresult D3DERR_DRIVERINTERNALERROR = int32_t(0x88760827u);
inline constexpr DxHresult D3DERR_NOTAVAILABLE = int32_t(0x8876086Au);
// A lost device cannot be reset yet; D3DERR_DEVICENOTRESET below means it has come back and Reset
// may be tried. Callers of TestCooperativeLevel have to tell the two apart.
inline constexpr DxHresult D3DERR_DEVICELOST = int32_t(0x88760868u);
inline constexpr DxHresult D3DERR_DEVICENOTRESET = int32_t(0x88760869u);
inline constexpr DxHresult D3DERR_INVALIDCALL = int32_t(0x8876086Cu);
inline constexpr DxHresult DX_E_OUTOFMEMORY = int32_t(0x8007000Eu);
// Tests the sign, not equality with D3D_OK: 0 and positive codes pass as success, while 0x8876086C
// read as int32_t is negative and fails.
inline constexpr bool DxFailed(DxHresult hr) { return hr < 0; }

// Formats.
inline constexpr uint32_t D3DFMT_UNKNOWN = 0;
// Format names list channels from the highest bits down, so on a little-endian machine an A8R8G8B8
// pixel lies in memory as the bytes B, G, R, A.
inline constexpr uint32_t D3DFMT_R8G8B8 = 20;
inline constexpr uint32_t D3DFMT_A8R8G8B8 = 21;
inline constexpr uint32_t D3DFMT_X8R8G8B8 = 22;
inline constexpr uint32_t D3DFMT_R5G6B5 = 23;
inline constexpr uint32_t D3DFMT_X1R5G5B5 = 24;
inline constexpr uint32_t D3DFMT_A1R5G5B5 = 25;
inline constexpr uint32_t D3DFMT_A4R4G4B4 = 26;
inline constexpr uint32_t D3DFMT_R3G3B2 = 27;
inline constexpr uint32_t D3DFMT_A8 = 28;
inline constexpr uint32_t D3DFMT_A8R3G3B2 = 29;
inline constexpr uint32_t D3DFMT_X4R4G4B4 = 30;
// Red sits in the low ten bits here, the reverse of the A8R8G8B8 family, so the red and blue
// shifts cannot be shared between them.
inline constexpr uint32_t D3DFMT_A2B10G10R10 = 31;
inline constexpr uint32_t D3DFMT_G16R16 = 34;
inline constexpr uint32_t D3DFMT_A8P8 = 40;
inline constexpr uint32_t D3DFMT_L8 = 50;
inline constexpr uint32_t D3DFMT_A8L8 = 51;
inline constexpr uint32_t D3DFMT_A4L4 = 52;
inline constexpr uint32_t D3DFMT_V8U8 = 60;
inline constexpr uint32_t D3DFMT_Q16W16V16U16 = 110;
inline constexpr uint32_t D3DFMT_R32F = 114;
// An index-buffer format, not a pixel format: two bytes per index, as passed to CreateIndexBuffer.
inline constexpr uint32_t D3DFMT_INDEX16 = 101;
inline constexpr uint32_t D3DFMT_D24S8 = 75;
inline constexpr uint32_t D3DFMT_D16 = 80;
// Packs the first character into the lowest byte: 'D', 'X', 'T', '1' (0x44, 0x58, 0x54, 0x31)
// gives 0x31545844. Each char goes through uint8_t first, because a negative char widened directly
// would fill the higher bytes with ones.
inline constexpr uint32_t DxFourCc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
inline constexpr uint32_t D3DFMT_DXT1 = DxFourCc('D', 'X', 'T', '1');
// DXT2 shares its block layout with DXT3, and DXT4 with DXT5; the even-numbered ones mark colour
// already multiplied by alpha, which changes the blend factors to use, not the decoding.
inline constexpr uint32_t D3DFMT_DXT2 = DxFourCc('D', 'X', 'T', '2');
inline constexpr uint32_t D3DFMT_DXT3 = DxFourCc('D', 'X', 'T', '3');
inline constexpr uint32_t D3DFMT_DXT4 = DxFourCc('D', 'X', 'T', '4');
inline constexpr uint32_t D3DFMT_DXT5 = DxFourCc('D', 'X', 'T', '5');

inline constexpr uint32_t D3DDEVTYPE_HAL = 1;
inline constexpr uint32_t D3DDEVTYPE_REF = 2;

inline constexpr uint32_t D3DMULTISAMPLE_NONE = 0;
// With this type the sample pattern is picked by MultiSampleQuality, which must stay below the
// level count reported by CheckDeviceMultiSampleType.
inline constexpr uint32_t D3DMULTISAMPLE_NONMASKABLE = 1;

inline constexpr uint32_t D3DSWAPEFFECT_DISCARD = 1;
inline constexpr uint32_t D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1;
inline constexpr uint32_t D3DPRESENT_INTERVAL_DEFAULT = 0;
inline constexpr uint32_t D3DPRESENT_INTERVAL_ONE = 1;
inline constexpr uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

// Flags for the behaviour argument of CreateDevice. A pure device also needs hardware vertex
// processing, and the software and hardware flags exclude each other.
inline constexpr uint32_t D3DCREATE_PUREDEVICE = 0x10;
inline constexpr uint32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
inline constexpr uint32_t D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;

// Bits to combine in the flags of Clear. The stencil bit only suits a depth format with stencil
// bits: D24S8 has them, D16 does not.
inline constexpr uint32_t D3DCLEAR_TARGET = 1;
inline constexpr uint32_t D3DCLEAR_ZBUFFER = 2;
inline constexpr uint32_t D3DCLEAR_STENCIL = 4;

// The pool decides what a Reset costs: default-pool resources must be released before it and
// created again after, while managed and system-memory ones survive.
inline constexpr uint32_t D3DPOOL_DEFAULT = 0;
inline constexpr uint32_t D3DPOOL_MANAGED = 1;
inline constexpr uint32_t D3DPOOL_SYSTEMMEM = 2;
inline constexpr uint32_t D3DUSAGE_RENDERTARGET = 0x1;
inline constexpr uint32_t D3DUSAGE_WRITEONLY = 0x8;
inline constexpr uint32_t D3DUSAGE_SOFTWAREPROCESSING = 0x10;
// Dynamic resources cannot live in the managed pool.
inline constexpr uint32_t D3DUSAGE_DYNAMIC = 0x200;
inline constexpr uint32_t D3DLOCK_READONLY = 0x10;
inline constexpr uint32_t D3DLOCK_NOSYSLOCK = 0x800;
// A promise not to touch data that earlier draws may still read, so the lock need not wait. A
// streaming buffer appends with this flag and switches to D3DLOCK_DISCARD when it wraps, which
// gives up the old contents.
inline constexpr uint32_t D3DLOCK_NOOVERWRITE = 0x1000;
inline constexpr uint32_t D3DLOCK_DISCARD = 0x2000;
inline constexpr uint32_t D3DLOCK_NO_DIRTY_UPDATE = 0x8000;
inline constexpr uint32_t D3DRTYPE_SURFACE = 1;
inline constexpr uint32_t D3DRTYPE_TEXTURE = 3;
inline constexpr uint32_t D3DRTYPE_CUBETEXTURE = 5;
// As the mip filter this turns mipmapping off, leaving only the largest permitted level in use.
inline constexpr uint32_t D3DTEXF_NONE = 0;
inline constexpr uint32_t D3DTEXF_POINT = 1;
inline constexpr uint32_t D3DTEXF_LINEAR = 2;

// Caps bits the layer reads.
inline constexpr uint32_t D3DCAPS2_FULLSCREENGAMMA = 0x20000;
inline constexpr uint32_t D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;
inline constexpr uint32_t D3DDEVCAPS_HWRASTERIZATION = 0x80000;
// Set alone, it demands power-of-two sizes. Together with D3DPTEXTURECAPS_NONPOW2CONDITIONAL,
// other sizes are allowed under limits such as clamped addressing and a single level, so both bits
// must be read.
inline constexpr uint32_t D3DPTEXTURECAPS_POW2 = 0x2;
inline constexpr uint32_t D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100;
inline constexpr uint32_t D3DPTFILTERCAPS_MINFANISOTROPIC = 0x400;
inline constexpr uint32_t D3DPTFILTERCAPS_MIPFPOINT = 0x10000;
inline constexpr uint32_t D3DPTFILTERCAPS_MIPFLINEAR = 0x20000;
inline constexpr uint32_t D3DDTCAPS_UBYTE4 = 0x1;
// Version 1.1 gives 0xFFFE0101. The major number sits above the minor one, so versions of the same
// kind compare correctly as plain integers; a minor above 255 would spill into the major.
inline constexpr uint32_t DxShaderVersionVs(uint32_t major, uint32_t minor) { return 0xFFFE0000u | major << 8 | minor; }
// Version 2.0 gives 0xFFFF0200. The high word differs from the vertex form, so a pixel version
// compared with a vertex version comes out higher whatever the numbers are.
inline constexpr uint32_t DxShaderVersionPs(uint32_t major, uint32_t minor) { return 0xFFFF0000u | major << 8 | minor; }

// Render states.
inline constexpr uint32_t D3DRS_ZENABLE = 7;
inline constexpr uint32_t D3DRS_ZWRITEENABLE = 14;
inline constexpr uint32_t D3DRS_SRCBLEND = 19;
inline constexpr uint32_t D3DRS_DESTBLEND = 20;
inline constexpr uint32_t D3DRS_CULLMODE = 22;
inline constexpr uint32_t D3DRS_DITHERENABLE = 26;
inline constexpr uint32_t D3DRS_ALPHABLENDENABLE = 27;
inline constexpr uint32_t D3DRS_SCISSORTESTENABLE = 174;
inline constexpr uint32_t D3DRS_LOCALVIEWER = 142;
inline constexpr uint32_t D3DRS_NORMALIZENORMALS = 143;
inline constexpr uint32_t D3DRS_CLIPPLANEENABLE = 152;
// One past the highest render state number, 209, so an array of this size can be indexed directly
// by state.
inline constexpr uint32_t D3DRS_STATES = 210;
inline constexpr uint32_t D3DBLEND_ZERO = 1;
inline constexpr uint32_t D3DBLEND_ONE = 2;
inline constexpr uint32_t D3DBLEND_SRCALPHA = 5;
inline constexpr uint32_t D3DBLEND_INVSRCALPHA = 6;
inline constexpr uint32_t D3DCULL_NONE = 1;

// Texture-stage states and operations.
inline constexpr uint32_t D3DTSS_COLOROP = 1;
inline constexpr uint32_t D3DTSS_COLORARG1 = 2;
inline constexpr uint32_t D3DTSS_COLORARG2 = 3;
inline constexpr uint32_t D3DTSS_ALPHAOP = 4;
inline constexpr uint32_t D3DTSS_ALPHAARG1 = 5;
inline constexpr uint32_t D3DTSS_ALPHAARG2 = 6;
// One past the highest stage state, 32: a size for tables indexed by state, not a state itself.
inline constexpr uint32_t D3DTSS_STATES = 33;
// As the colour operation of a stage, this ends the cascade: that stage and the ones after it no
// longer contribute.
inline constexpr uint32_t D3DTOP_DISABLE = 1;
inline constexpr uint32_t D3DTOP_SELECTARG1 = 2;
inline constexpr uint32_t D3DTOP_SELECTARG2 = 3;
inline constexpr uint32_t D3DTOP_MODULATE = 4;
inline constexpr uint32_t D3DTOP_ADD = 7;
inline constexpr uint32_t D3DTA_DIFFUSE = 0;
// The result of the previous stage; at stage 0, where there is none, it reads the diffuse colour.
inline constexpr uint32_t D3DTA_CURRENT = 1;
inline constexpr uint32_t D3DTA_TEXTURE = 2;
inline constexpr uint32_t D3DSAMP_MAGFILTER = 5;
inline constexpr uint32_t D3DSAMP_MINFILTER = 6;
inline constexpr uint32_t D3DSAMP_MIPFILTER = 7;
// One past the highest sampler state, 13. Sampler states are numbered apart from stage states, so
// 5 is D3DSAMP_MAGFILTER here and D3DTSS_ALPHAARG1 there.
inline constexpr uint32_t D3DSAMP_STATES = 14;

// States the material stages use.
inline constexpr uint32_t D3DRS_FILLMODE = 8;
inline constexpr uint32_t D3DRS_ALPHATESTENABLE = 15;
inline constexpr uint32_t D3DRS_ALPHAREF = 24;
// Compares the pixel's alpha with D3DRS_ALPHAREF, a value from 0 to 255; pixels that fail are
// dropped before blending.
inline constexpr uint32_t D3DRS_ALPHAFUNC = 25;
inline constexpr uint32_t D3DRS_FOGCOLOR = 34;
inline constexpr uint32_t D3DRS_STENCILPASS = 55;
inline constexpr uint32_t D3DRS_STENCILFUNC = 56;
inline constexpr uint32_t D3DRS_TEXTUREFACTOR = 60;
inline constexpr uint32_t D3DFILL_WIREFRAME = 2;
inline constexpr uint32_t D3DFILL_SOLID = 3;
// Names the winding that is thrown away, not the one that is kept.
inline constexpr uint32_t D3DCULL_CW = 2;
inline constexpr uint32_t D3DCULL_CCW = 3;
inline constexpr uint32_t D3DCMP_EQUAL = 3;
inline constexpr uint32_t D3DCMP_LESSEQUAL = 4;
inline constexpr uint32_t D3DCMP_GREATEREQUAL = 7;
inline constexpr uint32_t D3DCMP_ALWAYS = 8;
inline constexpr uint32_t D3DSTENCILOP_KEEP = 1;
inline constexpr uint32_t D3DSTENCILOP_REPLACE = 3;
inline constexpr uint32_t D3DSTENCILOP_INCRSAT = 4;
inline constexpr uint32_t D3DSTENCILOP_DECRSAT = 5;
inline constexpr uint32_t D3DBLEND_SRCCOLOR = 3;
inline constexpr uint32_t D3DBLEND_INVSRCCOLOR = 4;
inline constexpr uint32_t D3DBLEND_DESTCOLOR = 9;
// First of four consecutive matrix entries, 7 to 10. They hold floats, so a caller passes the bit
// pattern of the float, not a converted integer.
inline constexpr uint32_t D3DTSS_BUMPENVMAT00 = 7;
inline constexpr uint32_t D3DTSS_TEXCOORDINDEX = 11;
inline constexpr uint32_t D3DTSS_TEXTURETRANSFORMFLAGS = 24;
// Combined with a count: D3DTTFF_COUNT3 | D3DTTFF_PROJECTED is 0x103 and divides the first two
// components by the third before the lookup.
inline constexpr uint32_t D3DTTFF_PROJECTED = 0x100;
// The low bits of the transform flags count the transformed coordinate's
// components; the high word of the coordinate index asks for a generated one.
inline constexpr uint32_t D3DTTFF_COUNT2 = 2;
inline constexpr uint32_t D3DTTFF_COUNT3 = 3;
inline constexpr uint32_t D3DTTFF_COUNT4 = 4;
inline constexpr uint32_t D3DTSS_TCI_PASSTHRU = 0;
inline constexpr uint32_t D3DTSS_TCI_CAMERASPACENORMAL = 0x10000;
inline constexpr uint32_t D3DTSS_TCI_CAMERASPACEPOSITION = 0x20000;
inline constexpr uint32_t D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000;
inline constexpr uint32_t D3DTOP_MODULATE2X = 5;
inline constexpr uint32_t D3DTOP_ADDSMOOTH = 11;
inline constexpr uint32_t D3DTOP_BLENDTEXTUREALPHA = 13;
// For premultiplied textures: the first argument is added whole and only the second is scaled by
// one minus the texture alpha. Using D3DTOP_BLENDTEXTUREALPHA on such a texture would apply alpha
// twice.
inline constexpr uint32_t D3DTOP_BLENDTEXTUREALPHAPM = 15;
inline constexpr uint32_t D3DTOP_BLENDCURRENTALPHA = 16;
// Adds the first argument's colour to the second's colour scaled by the first's alpha.
inline constexpr uint32_t D3DTOP_MODULATEALPHA_ADDCOLOR = 18;
inline constexpr uint32_t D3DTOP_BUMPENVMAP = 22;
inline constexpr uint32_t D3DTA_TFACTOR = 3;
// A modifier to OR into an argument: D3DTA_TEXTURE | D3DTA_COMPLEMENT is 0x12 and reads one minus
// the texture value.
inline constexpr uint32_t D3DTA_COMPLEMENT = 0x10;
inline constexpr uint32_t D3DSAMP_ADDRESSU = 1;
inline constexpr uint32_t D3DSAMP_ADDRESSV = 2;
// Takes the bits of a float, like the bump matrix entries.
inline constexpr uint32_t D3DSAMP_MIPMAPLODBIAS = 8;
inline constexpr uint32_t D3DSAMP_MAXANISOTROPY = 10;
inline constexpr uint32_t D3DTADDRESS_WRAP = 1;
inline constexpr uint32_t D3DTADDRESS_CLAMP = 3;
inline constexpr uint32_t D3DTEXF_ANISOTROPIC = 3;

// Vertex formats.
inline constexpr uint32_t D3DFVF_XYZ = 0x2;
// Positions already in screen space with a reciprocal w; such vertices skip the transforms and
// lighting.
inline constexpr uint32_t D3DFVF_XYZRHW = 0x4;
inline constexpr uint32_t D3DFVF_XYZB1 = 0x6;
// Mask first, then compare for equality. D3DFVF_XYZB1 (0x6) contains the bits of both D3DFVF_XYZ
// (0x2) and D3DFVF_XYZRHW (0x4), so testing a single bit would mistake a blended vertex for a
// pre-transformed one.
inline constexpr uint32_t D3DFVF_POSITION_MASK = 0x400E;
inline constexpr uint32_t D3DFVF_NORMAL = 0x10;
inline constexpr uint32_t D3DFVF_DIFFUSE = 0x40;
inline constexpr uint32_t D3DFVF_TEXCOUNT_SHIFT = 8;
// The field is a count, not a set of flags: 0x242 holds a position, a diffuse colour and (0x242 &
// 0xF00) >> 8 = 2 coordinate sets.
inline constexpr uint32_t D3DFVF_TEXCOUNT_MASK = 0xF00;
inline constexpr uint32_t D3DFVF_LASTBETA_D3DCOLOR = 0x8000;
// Draw calls count primitives, not vertices: ten triangles need 30 vertices as a list but 12 as a
// strip.
inline constexpr uint32_t D3DPT_LINELIST = 2;
inline constexpr uint32_t D3DPT_LINESTRIP = 3;
inline constexpr uint32_t D3DPT_TRIANGLELIST = 4;
inline constexpr uint32_t D3DPT_TRIANGLESTRIP = 5;

// Vertex declarations.
inline constexpr uint8_t D3DDECLTYPE_FLOAT2 = 1;
inline constexpr uint8_t D3DDECLTYPE_FLOAT3 = 2;
inline constexpr uint8_t D3DDECLTYPE_D3DCOLOR = 4;
// Reaches the shader as 0 to 255 unscaled, which suits matrix indices, while D3DDECLTYPE_D3DCOLOR
// is scaled to 0 to 1 and has its red and blue bytes swapped. Support is reported by
// D3DDTCAPS_UBYTE4 in DeclTypes.
inline constexpr uint8_t D3DDECLTYPE_UBYTE4 = 5;
inline constexpr uint8_t D3DDECLTYPE_UNUSED = 17;
inline constexpr uint8_t D3DDECLUSAGE_POSITION = 0;
inline constexpr uint8_t D3DDECLUSAGE_BLENDINDICES = 2;
inline constexpr uint8_t D3DDECLUSAGE_NORMAL = 3;
inline constexpr uint8_t D3DDECLUSAGE_TEXCOORD = 5;
inline constexpr uint8_t D3DDECLUSAGE_TANGENT = 6;
inline constexpr uint8_t D3DDECLUSAGE_BINORMAL = 7;
inline constexpr uint8_t D3DDECLUSAGE_COLOR = 10;

// One vertex component: where it lies (stream and byte offset), how it is stored (Type) and what
// it feeds (Usage with UsageIndex). The fields fill eight bytes without padding.
struct D3DVERTEXELEMENT9 {
    uint16_t Stream;
    uint16_t Offset;
    uint8_t Type;
    uint8_t Method;
    uint8_t Usage;
    uint8_t UsageIndex;
};
// Must close an element array: CreateVertexDeclaration takes no count, so this entry is what marks
// the end.
inline constexpr D3DVERTEXELEMENT9 D3DDECL_END = {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};

struct D3DDISPLAYMODE {
    uint32_t Width;
    uint32_t Height;
    uint32_t RefreshRate;
    uint32_t Format;
};

// Carries only part of Direct3D's own capability structure, so the two differ in size and layout
// and must be copied member by member, not as raw memory.
struct D3DCAPS9 {
    uint32_t DeviceType;
    uint32_t AdapterOrdinal;
    uint32_t Caps2;
    uint32_t DevCaps;
    uint32_t TextureCaps;
    uint32_t TextureFilterCaps;
    uint32_t CubeTextureFilterCaps;
    uint32_t MaxTextureWidth;
    uint32_t MaxTextureHeight;
    uint32_t MaxAnisotropy;
    uint32_t MaxTextureBlendStages;
    uint32_t MaxSimultaneousTextures;
    uint32_t MaxUserClipPlanes;
    uint32_t VertexShaderVersion;
    uint32_t MaxVertexShaderConst;
    uint32_t PixelShaderVersion;
    uint32_t DeclTypes;
};

struct D3DADAPTER_IDENTIFIER9 {
    char Driver[512];
    char Description[512];
    uint64_t DriverVersion;
    uint32_t VendorId;
    uint32_t DeviceId;
};

// Describes the swap chain for both CreateDevice and Reset. Multisampling requires the discard
// swap effect, and AutoDepthStencilFormat matters only when EnableAutoDepthStencil is nonzero.
struct D3DPRESENT_PARAMETERS {
    uint32_t BackBufferWidth;
    uint32_t BackBufferHeight;
    uint32_t BackBufferFormat;
    uint32_t BackBufferCount;
    uint32_t MultiSampleType;
    uint32_t MultiSampleQuality;
    uint32_t SwapEffect;
    void *hDeviceWindow;  // the platform window (OsWindow)
    int32_t Windowed;
    int32_t EnableAutoDepthStencil;
    uint32_t AutoDepthStencilFormat;
    uint32_t Flags;
    // Must be 0 in windowed mode, where the desktop sets the rate.
    uint32_t FullScreen_RefreshRateInHz;
    uint32_t PresentationInterval;
};

struct D3DSURFACE_DESC {
    uint32_t Format;
    uint32_t Usage;
    uint32_t Pool;
    uint32_t MultiSampleType;
    uint32_t Width;
    uint32_t Height;
};

// Pitch is the byte distance between rows and may exceed the width times the pixel size, so row y
// starts at pBits + y * Pitch. For DXT formats one step covers a row of 4x4 blocks. With a partial
// lock, pBits points at the rectangle's top left corner.
struct D3DLOCKED_RECT {
    int32_t Pitch;
    void *pBits;
};

// Right and bottom lie just outside the area: {0, 0, 64, 32} covers 64 by 32 pixels.
struct DxRect {
    int32_t left, top, right, bottom;
};

struct D3DVIEWPORT9 {
    uint32_t X, Y, Width, Height;
    float MinZ, MaxZ;
};

// Entries use the full 16 bits, so an unchanged ramp is i * 257, taking index 255 to 65535.
struct D3DGAMMARAMP {
    uint16_t red[256];
    uint16_t green[256];
    uint16_t blue[256];
};

// Fixed-function vertex processing: transforms (row vectors, v' = v M),
// the material and the lights.
inline constexpr uint32_t D3DTS_VIEW = 2;
inline constexpr uint32_t D3DTS_PROJECTION = 3;
inline constexpr uint32_t D3DTS_WORLD = 256;
// Stage n uses 16 + n. The range ends at 23, which is also D3DRS_ZFUNC; they do not clash because
// transforms and render states go through different setters.
inline constexpr uint32_t D3DTS_TEXTURE0 = 16;  // to D3DTS_TEXTURE0 + 7
inline constexpr uint32_t D3DRS_ZFUNC = 23;
inline constexpr uint32_t D3DRS_FOGENABLE = 28;
// Fog the fixed pipeline computes itself: linear by view depth (or, with
// range fog, distance) between start and end, floats in the state's bits.
inline constexpr uint32_t D3DRS_FOGTABLEMODE = 35;
inline constexpr uint32_t D3DRS_FOGSTART = 36;
inline constexpr uint32_t D3DRS_FOGEND = 37;
inline constexpr uint32_t D3DRS_FOGDENSITY = 38;
inline constexpr uint32_t D3DRS_RANGEFOGENABLE = 48;
inline constexpr uint32_t D3DRS_FOGVERTEXMODE = 140;
inline constexpr uint32_t D3DFOG_NONE = 0;
inline constexpr uint32_t D3DFOG_LINEAR = 3;
inline constexpr uint32_t D3DRS_MULTISAMPLEANTIALIAS = 161;
// A bit mask, not a switch: 1 red, 2 green, 4 blue, 8 alpha. Writing 1 to mean "on" would leave
// only red.
inline constexpr uint32_t D3DRS_COLORWRITEENABLE = 168;
inline constexpr uint32_t D3DRS_LIGHTING = 137;
inline constexpr uint32_t D3DRS_AMBIENT = 139;
inline constexpr uint32_t D3DRS_COLORVERTEX = 141;
// The three material source states count only while D3DRS_COLORVERTEX is on; otherwise the colours
// come from the material.
inline constexpr uint32_t D3DRS_DIFFUSEMATERIALSOURCE = 145;
inline constexpr uint32_t D3DRS_AMBIENTMATERIALSOURCE = 147;
inline constexpr uint32_t D3DRS_EMISSIVEMATERIALSOURCE = 148;
// Takes float bits: a bias of 1.0 is passed as 0x3F800000, not as 1.
inline constexpr uint32_t D3DRS_DEPTHBIAS = 195;
inline constexpr uint32_t D3DMCS_MATERIAL = 0;
inline constexpr uint32_t D3DMCS_COLOR1 = 1;
inline constexpr uint32_t D3DLIGHT_POINT = 1;
inline constexpr uint32_t D3DLIGHT_SPOT = 2;
inline constexpr uint32_t D3DLIGHT_DIRECTIONAL = 3;
inline constexpr uint32_t DX_MAX_ACTIVE_LIGHTS = 8;

// Indexed as m[row][column]. With row vectors the translation sits in m[3][0] to m[3][2], and
// transforms combine left to right as world * view * projection: with m[3][0] = 5 in an otherwise
// identity matrix, x = 1 becomes 6.
struct D3DMATRIX {
    float m[4][4];
};
struct D3DCOLORVALUE {
    float r, g, b, a;
};
struct D3DVECTOR {
    float x, y, z;
};
struct D3DMATERIAL9 {
    D3DCOLORVALUE Diffuse, Ambient, Specular, Emissive;
    float Power;
};
// Type decides which fields count: a directional light ignores Position, Range and attenuation,
// and Theta and Phi (full inner and outer cone angles in radians) serve spots only. Intensity is
// divided by A0 + A1 * d + A2 * d * d, so 1, 0.5, 0 at distance 2 halves it.
struct D3DLIGHT9 {
    uint32_t Type;
    D3DCOLORVALUE Diffuse, Specular, Ambient;
    D3DVECTOR Position, Direction;
    float Range, Falloff, Attenuation0, Attenuation1, Attenuation2, Theta, Phi;
};

// Reference-counted objects: created with one reference.
class IDxUnknown {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    // Protected, so outside code cannot delete an object through an IDxUnknown pointer and has to
    // give up its reference with Release. Virtual, so a back-end destroying itself runs its full
    // destructor.
    virtual ~IDxUnknown() = default;
};

class IDxSurface : public IDxUnknown {
public:
    virtual DxHresult GetDesc(D3DSURFACE_DESC *desc) = 0;
    // A null rect means the whole surface. Pair it with UnlockRect, and do not use pBits after
    // that.
    virtual DxHresult LockRect(D3DLOCKED_RECT *locked, const DxRect *rect, uint32_t flags) = 0;
    virtual DxHresult UnlockRect() = 0;
};

// What 2-D and cube textures share: level count, level of detail, priority.
class IDxBaseTexture : public IDxUnknown {
public:
    virtual uint32_t GetLevelCount() = 0;
    virtual uint32_t SetLOD(uint32_t lod) = 0;  // answers the previous one
    virtual uint32_t GetLOD() = 0;
    virtual uint32_t SetPriority(uint32_t priority) = 0;
    virtual void PreLoad() = 0;
    // Lets code holding only the shared base pick the right interface to cast to, since locking
    // takes a face for cubes and none for 2-D textures.
    virtual uint32_t GetType() = 0;  // D3DRTYPE_TEXTURE or D3DRTYPE_CUBETEXTURE
};

class IDxTexture : public IDxBaseTexture {
public:
    virtual DxHresult GetLevelDesc(uint32_t level, D3DSURFACE_DESC *desc) = 0;
    // By Direct3D's convention the surface comes with a reference of its own, which the caller
    // releases; the same goes for the device's surface getters.
    virtual DxHresult GetSurfaceLevel(uint32_t level, IDxSurface **surface) = 0;
    virtual DxHresult LockRect(uint32_t level, D3DLOCKED_RECT *locked, const DxRect *rect, uint32_t flags) = 0;
    virtual DxHresult UnlockRect(uint32_t level) = 0;
    // Marks a region for the next UpdateTexture. It is needed after locks made with
    // D3DLOCK_NO_DIRTY_UPDATE, whose changes would otherwise not be copied.
    virtual DxHresult AddDirtyRect(const DxRect *rect) = 0;
};

// Faces in the documented order: +x, -x, +y, -y, +z, -z.
class IDxCubeTexture : public IDxBaseTexture {
public:
    virtual DxHresult GetLevelDesc(uint32_t level, D3DSURFACE_DESC *desc) = 0;
    virtual DxHresult LockRect(uint32_t face, uint32_t level, D3DLOCKED_RECT *locked, const DxRect *rect,
                               uint32_t flags) = 0;
    virtual DxHresult UnlockRect(uint32_t face, uint32_t level) = 0;
};

// Vertex and index buffers: Lock(offset, size) maps a byte range.
class IDxVertexBuffer : public IDxUnknown {
public:
    // Offset and size are bytes, not elements; 0 for both maps the whole buffer.
    virtual DxHresult Lock(uint32_t offset, uint32_t size, void **data, uint32_t flags) = 0;
    virtual DxHresult Unlock() = 0;
};

class IDxIndexBuffer : public IDxUnknown {
public:
    virtual DxHresult Lock(uint32_t offset, uint32_t size, void **data, uint32_t flags) = 0;
    virtual DxHresult Unlock() = 0;
};

// Adds no methods: the separate type keeps declarations and shaders from being passed in each
// other's place.
class IDxVertexDeclaration : public IDxUnknown {};

// Shaders from bytecode; creation validates the tokens strictly and
// refuses (D3DERR_INVALIDCALL) what the device cannot run.
class IDxVertexShader : public IDxUnknown {};
class IDxPixelShader : public IDxUnknown {};

class IDxDevice : public IDxUnknown {
public:
    virtual DxHresult TestCooperativeLevel() = 0;
    // Default-pool resources have to be released first or the call fails. Device state returns to
    // its defaults, so cached states must be sent again.
    virtual DxHresult Reset(D3DPRESENT_PARAMETERS *params) = 0;
    virtual DxHresult Present() = 0;
    virtual DxHresult BeginScene() = 0;
    virtual DxHresult EndScene() = 0;
    // A count of 0 with null rects clears the whole viewport.
    virtual DxHresult Clear(uint32_t count, const DxRect *rects, uint32_t flags, uint32_t color, float z,
                            uint32_t stencil) = 0;
    virtual DxHresult GetDisplayMode(D3DDISPLAYMODE *mode) = 0;
    virtual DxHresult GetBackBuffer(IDxSurface **surface) = 0;
    virtual DxHresult GetDepthStencilSurface(IDxSurface **surface) = 0;
    // Setting target 0 also resets the viewport to the full size of the surface, so a custom
    // SetViewport has to come after it.
    virtual DxHresult SetRenderTarget(uint32_t index, IDxSurface *surface) = 0;
    virtual DxHresult SetDepthStencilSurface(IDxSurface *surface) = 0;
    virtual DxHresult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool,
                                                  IDxSurface **surface) = 0;
    virtual DxHresult CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                                         uint32_t quality, int32_t lockable, IDxSurface **surface) = 0;
    virtual DxHresult CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                                uint32_t multiSample, uint32_t quality, int32_t discard,
                                                IDxSurface **surface) = 0;
    // Reads pixels back: dest must be a system-memory surface of the same size and format as the
    // target.
    virtual DxHresult GetRenderTargetData(IDxSurface *target, IDxSurface *dest) = 0;
    virtual DxHresult StretchRect(IDxSurface *source, const DxRect *sourceRect, IDxSurface *dest,
                                  const DxRect *destRect, uint32_t filter) = 0;
    virtual DxHresult EvictManagedResources() = 0;
    virtual DxHresult SetViewport(const D3DVIEWPORT9 *viewport) = 0;
    virtual DxHresult SetScissorRect(const DxRect *rect) = 0;
    // Keeps points where a * x + b * y + c * z + d is not negative. The plane has no effect until
    // its bit is set in D3DRS_CLIPPLANEENABLE, such as 4 for plane 2.
    virtual DxHresult SetClipPlane(uint32_t index, const float plane[4]) = 0;
    virtual DxHresult SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual DxHresult SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) = 0;
    virtual DxHresult SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) = 0;
    virtual void GetGammaRamp(uint32_t swapChain, D3DGAMMARAMP *ramp) = 0;
    virtual void SetGammaRamp(uint32_t swapChain, uint32_t flags, const D3DGAMMARAMP *ramp) = 0;
    virtual DxHresult SetTransform(uint32_t state, const D3DMATRIX *matrix) = 0;
    virtual DxHresult SetMaterial(const D3DMATERIAL9 *material) = 0;
    // Lights by index; at most DX_MAX_ACTIVE_LIGHTS of them enabled at once.
    virtual DxHresult SetLight(uint32_t index, const D3DLIGHT9 *light) = 0;
    virtual DxHresult LightEnable(uint32_t index, int32_t enable) = 0;
    // Levels of 0 asks for the full chain down to 1x1: 256x64 gives 9 levels, set by the larger
    // side.
    virtual DxHresult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                    uint32_t format, uint32_t pool, IDxTexture **texture) = 0;
    virtual DxHresult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                        uint32_t pool, IDxCubeTexture **texture) = 0;
    // Copies the dirty parts of a system-memory texture into a default-pool one.
    virtual DxHresult UpdateTexture(IDxBaseTexture *source, IDxBaseTexture *dest) = 0;
    virtual DxHresult SetTexture(uint32_t stage, IDxBaseTexture *texture) = 0;
    virtual DxHresult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                         IDxVertexBuffer **buffer) = 0;
    virtual DxHresult CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                        IDxIndexBuffer **buffer) = 0;
    virtual DxHresult SetStreamSource(uint32_t stream, IDxVertexBuffer *buffer, uint32_t offset,
                                      uint32_t stride) = 0;
    virtual DxHresult SetIndices(IDxIndexBuffer *buffer) = 0;
    // baseVertex is added to each index read, so index 3 with a base of 100 fetches vertex 103.
    // startIndex counts indices, not bytes, and minIndex is relative to baseVertex.
    virtual DxHresult DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex,
                                           uint32_t vertices, uint32_t startIndex, uint32_t primitives) = 0;
    virtual DxHresult DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitives) = 0;
    // Replaces the current vertex declaration, as SetVertexDeclaration replaces the format: the
    // later call wins.
    virtual DxHresult SetFVF(uint32_t fvf) = 0;
    virtual DxHresult CreateVertexDeclaration(const D3DVERTEXELEMENT9 *elements, IDxVertexDeclaration **decl) = 0;
    virtual DxHresult SetVertexDeclaration(IDxVertexDeclaration *decl) = 0;
    // Takes vertices straight from caller memory and leaves stream 0 unset, so a buffer draw
    // afterwards needs SetStreamSource again.
    virtual DxHresult DrawPrimitiveUP(uint32_t type, uint32_t primitives, const void *vertices, uint32_t stride) = 0;
    // Token streams are read no further than count tokens.
    virtual DxHresult CreateVertexShader(const uint32_t *tokens, size_t count, IDxVertexShader **shader) = 0;
    virtual DxHresult CreatePixelShader(const uint32_t *tokens, size_t count, IDxPixelShader **shader) = 0;
    virtual DxHresult SetVertexShader(IDxVertexShader *shader) = 0;
    virtual DxHresult SetPixelShader(IDxPixelShader *shader) = 0;
    // Start and count are in four-float registers: start 4 and count 3 read 12 floats into c4 to
    // c6.
    virtual DxHresult SetVertexShaderConstantF(uint32_t start, const float *data, uint32_t count) = 0;
    virtual DxHresult SetPixelShaderConstantF(uint32_t start, const float *data, uint32_t count) = 0;
};

// The adapter side (the object the library's creation entry gives).
class IDxSystem : public IDxUnknown {
public:
    virtual uint32_t GetAdapterCount() = 0;
    virtual DxHresult GetDeviceCaps(uint32_t adapter, uint32_t deviceType, D3DCAPS9 *caps) = 0;
    virtual DxHresult GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D3DADAPTER_IDENTIFIER9 *id) = 0;
    virtual uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) = 0;
    // Valid modes run from 0 to GetAdapterModeCount minus one, asked with the same adapter and
    // format.
    virtual DxHresult EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t mode, D3DDISPLAYMODE *out) = 0;
    virtual DxHresult GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE *mode) = 0;
    virtual DxHresult CheckDeviceMultiSampleType(uint32_t adapter, uint32_t deviceType, uint32_t format,
                                                 int32_t windowed, uint32_t type, uint32_t *qualityLevels) = 0;
    // D3D_OK when a resource of the type and usage can have the format.
    virtual DxHresult CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                        uint32_t usage, uint32_t resourceType, uint32_t format) = 0;
    // Asks about a pair: a depth format accepted by CheckDeviceFormat may still not work with a
    // given target format.
    virtual DxHresult CheckDepthStencilMatch(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                             uint32_t targetFormat, uint32_t depthFormat) = 0;
    virtual DxHresult CreateDevice(uint32_t adapter, uint32_t deviceType, void *window, uint32_t behaviour,
                                   D3DPRESENT_PARAMETERS *params, IDxDevice **device) = 0;
    // Video memory as configured for the back-end (the platform has no probe).
    virtual uint64_t GetVideoMemory() = 0;
};

// Releases and clears a held object.
template <class T>
inline void DxSafeRelease(T *&obj) {
    // A null pointer is skipped, so calling this twice on one pointer, or on one that was never
    // filled, does nothing.
    if (obj) {
        // Drops just this holder's reference; the object lives on while others hold theirs.
        obj->Release();
        // The parameter is a reference to the pointer, so the caller's own variable is cleared.
        // Other copies of the pointer are not.
        obj = nullptr;
    }
}
