/*
 * Holds the constant tables of a transform audio bitstream and derives a track's block layout from
 * its sample rate, channel count and coding kind. AudioGeometryCompute takes the frame size from
 * AudioFrameSamples, works out the transform and byte sizes, then turns the band edges in Hz into
 * coefficient indices. PackedFloatValue stands apart and needs only the exponent table. Nothing
 * here changes after start-up, so calls may come in any order. The include is also needed for
 * linking: a namespace-scope const is private to its source unless an extern declaration, here the
 * header's, comes first.
 */
#include "decoder/audio_tables.h"

#include <string.h>

// The edges must stay in ascending order, because AudioGeometryCompute stops counting at the first
// one that is not below Nyquist. The leading 0 makes the first band start at pair 0.
const u32 kAudioBandEdgesHz[kAudioBandEdgeCount] = {
    0,    100,  200,  300,  400,  510,  630,  770,  920,  1080,  1270,  1480, 1720,
    2000, 2320, 2700, 3150, 3700, 4400, 5300, 6400, 7700, 9500, 12000, 15500,
};

// 10^(0.0664 x i), each rounded once from the exact value to the nearest single-precision
// number (written in hexadecimal so that every compiler reads the same bits).
const float kAudioQuantiser[kAudioQuantiserCount] = {
    0x1p+0f, 0x1.2a4a76p+0f, 0x1.5b9172p+0f, 0x1.94fc68p+0f,
    0x1.d7e39ep+0f, 0x1.12ec1cp+1f, 0x1.4056dp+1f, 0x1.75423cp+1f,
    0x1.b2ebacp+1f, 0x1.fac4d8p+1f, 0x1.273e46p+2f, 0x1.58045ep+2f,
    0x1.90d926p+2f, 0x1.d3115ep+2f, 0x1.101d0ap+3f, 0x1.3d10f4p+3f,
    0x1.7171f6p+3f, 0x1.ae7a1ep+3f, 0x1.f5975ep+3f, 0x1.243a0cp+4f,
    0x1.548094p+4f, 0x1.8cc0b6p+4f, 0x1.ce4bbcp+4f, 0x1.0d555p+5f,
    0x1.39d3a8p+5f, 0x1.6dabaap+5f, 0x1.aa143p+5f, 0x1.f0777p+5f,
    0x1.213db8p+6f, 0x1.5105fap+6f, 0x1.88b2fep+6f, 0x1.c99294p+6f,
    0x1.0a94dcp+7f, 0x1.369ed4p+7f, 0x1.69ef3cp+7f, 0x1.a5b9c2p+7f,
    0x1.eb64e8p+7f, 0x1.1e4932p+8f, 0x1.4d947ap+8f, 0x1.84afdep+8f,
    0x1.c4e5c8p+8f, 0x1.07db9cp+9f, 0x1.337262p+9f, 0x1.663c94p+9f,
    0x1.a16ab8p+9f, 0x1.e65fa6p+9f, 0x1.1b5c68p+10f, 0x1.4a2bfcp+10f,
    0x1.80b73ep+10f, 0x1.c04536p+10f, 0x1.05297ap+11f, 0x1.304e3ep+11f,
    0x1.629398p+11f, 0x1.9d26f4p+11f, 0x1.e16784p+11f, 0x1.187744p+12f,
    0x1.46cc68p+12f, 0x1.7cc9p+12f, 0x1.bbb0bep+12f, 0x1.027e66p+13f,
    0x1.2d3252p+13f, 0x1.5ef43p+13f, 0x1.98ee56p+13f, 0x1.dc7c62p+13f,
    0x1.1599b2p+14f, 0x1.4375a8p+14f, 0x1.78e50ap+14f, 0x1.b7284p+14f,
    0x1.ffb498p+14f, 0x1.2a1e88p+15f, 0x1.5b5e4p+15f, 0x1.94c0c2p+15f,
    0x1.d79e1cp+15f, 0x1.12c39ep+16f, 0x1.4027a2p+16f, 0x1.750b42p+16f,
    0x1.b2ab9ep+16f, 0x1.fa7a34p+16f, 0x1.2712cap+17f, 0x1.57d1b2p+17f,
    0x1.909e1cp+17f, 0x1.d2cc94p+17f, 0x1.0ff4f6p+18f, 0x1.3ce242p+18f,
    0x1.713b8cp+18f, 0x1.ae3ab8p+18f, 0x1.f54d7ep+18f, 0x1.240f02p+19f,
    0x1.544e6cp+19f, 0x1.8c8646p+19f, 0x1.ce07a6p+19f, 0x1.0d2da6p+20f,
    0x1.39a56ep+20f, 0x1.6d75cep+20f, 0x1.a9d56ep+20f, 0x1.f02e5p+20f,
    0x1.21131ep+21f, 0x1.50d456p+21f, 0x1.887926p+21f, 0x1.c94f3p+21f,
    0x1.0a6d9ap+22f, 0x1.367114p+22f, 0x1.69b9eep+22f, 0x1.a57ba6p+22f,
    0x1.eb1c88p+22f, 0x1.1e1f08p+23f, 0x1.4d635ap+23f, 0x1.84769ep+23f,
    0x1.c4a314p+23f, 0x1.07b4bep+24f, 0x1.33451ap+24f, 0x1.6607d2p+24f,
    0x1.a12d3ep+24f, 0x1.e61802p+24f, 0x1.1b32acp+25f, 0x1.49fb5cp+25f,
    0x1.807e94p+25f, 0x1.c0033p+25f, 0x1.050302p+26f, 0x1.30216ep+26f,
    0x1.625f6p+26f, 0x1.9cea1ap+26f, 0x1.e1209cp+26f, 0x1.184df4p+27f,
    0x1.469c46p+27f, 0x1.7c90eap+27f, 0x1.bb6f64p+27f, 0x1.025852p+28f,
    0x1.2d05f6p+28f, 0x1.5ec08p+28f, 0x1.98b21ap+28f, 0x1.dc3634p+28f,
    0x1.1570cep+29f, 0x1.434604p+29f, 0x1.78ad88p+29f, 0x1.b6e792p+29f,
    0x1.ff693ap+29f, 0x1.29f2ap+30f, 0x1.5b2b18p+30f, 0x1.948524p+30f,
    0x1.d758a6p+30f, 0x1.129b26p+31f, 0x1.3ff87ap+31f, 0x1.74d45p+31f,
    0x1.b26b98p+31f, 0x1.fa2f9cp+31f, 0x1.26e754p+32f, 0x1.579f0ep+32f,
    0x1.90631ap+32f, 0x1.d287d4p+32f, 0x1.0fcce8p+33f, 0x1.3cb394p+33f,
    0x1.71052ap+33f, 0x1.adfb5ap+33f, 0x1.f503a8p+33f, 0x1.23e3fep+34f,
    0x1.541c4ep+34f, 0x1.8c4bep+34f, 0x1.cdc398p+34f, 0x1.0d06p+35f,
    0x1.39773cp+35f, 0x1.6d3ffap+35f, 0x1.a996b6p+35f, 0x1.efe53cp+35f,
    0x1.20e88ap+36f, 0x1.50a2bap+36f, 0x1.883f58p+36f, 0x1.c90bd6p+36f,
    0x1.0a465cp+37f, 0x1.36435ap+37f, 0x1.6984a6p+37f, 0x1.a53d92p+37f,
    0x1.ead432p+37f, 0x1.1df4e4p+38f, 0x1.4d323ep+38f, 0x1.843d68p+38f,
    0x1.c46068p+38f, 0x1.078de8p+39f, 0x1.3317d8p+39f, 0x1.65d316p+39f,
    0x1.a0efccp+39f, 0x1.e5d06ap+39f, 0x1.1b08f6p+40f, 0x1.49cac2p+40f,
    0x1.8045f2p+40f, 0x1.bfc134p+40f, 0x1.04dc92p+41f, 0x1.2ff4a2p+41f,
    0x1.622b2ep+41f, 0x1.9cad48p+41f, 0x1.e0d9cp+41f, 0x1.1824acp+42f,
    0x1.466c2cp+42f, 0x1.7c58dep+42f, 0x1.bb2e14p+42f, 0x1.023246p+43f,
    0x1.2cd9ap+43f, 0x1.5e8cd6p+43f, 0x1.9875e8p+43f, 0x1.dbf01p+43f,
    0x1.1547f2p+44f, 0x1.431666p+44f, 0x1.78760ep+44f, 0x1.b6a6ecp+44f,
    0x1.ff1de6p+44f, 0x1.29c6bcp+45f, 0x1.5af7f6p+45f, 0x1.94499p+45f,
    0x1.d7133ap+45f, 0x1.1272b4p+46f, 0x1.3fc95ap+46f, 0x1.749d68p+46f,
    0x1.b22b9cp+46f, 0x1.f9e50ep+46f, 0x1.26bbe4p+47f, 0x1.576c72p+47f,
    0x1.902822p+47f, 0x1.d2431cp+47f, 0x1.0fa4ep+48f, 0x1.3c84fp+48f,
    0x1.70cedp+48f, 0x1.adbc06p+48f, 0x1.f4b9dep+48f, 0x1.23b9p+49f,
    0x1.53ea36p+49f, 0x1.8c1182p+49f, 0x1.cd7f96p+49f, 0x1.0cde6p+50f,
    0x1.394912p+50f, 0x1.6d0a2ep+50f, 0x1.a95808p+50f, 0x1.ef9c32p+50f,
    0x1.20bdfep+51f, 0x1.507126p+51f, 0x1.880592p+51f, 0x1.c8c884p+51f,
    0x1.0a1f24p+52f, 0x1.3615a8p+52f, 0x1.694f68p+52f, 0x1.a4ff86p+52f,
    0x1.ea8be8p+52f, 0x1.1dcac6p+53f, 0x1.4d012cp+53f, 0x1.84043ap+53f,
    0x1.c41dc8p+53f, 0x1.076716p+54f, 0x1.32ea9ep+54f, 0x1.659e62p+54f,
    0x1.a0b264p+54f, 0x1.e588dcp+54f, 0x1.1adf46p+55f, 0x1.499a2ep+55f,
    0x1.800d5ap+55f, 0x1.bf7f4p+55f, 0x1.04b626p+56f, 0x1.2fc7dep+56f,
};

// 10^(-0.0664 x i), rounded the same way: the encoder's multiplier for quantising.
const float kAudioQuantiserInverse[kAudioQuantiserCount] = {
    0x1p+0f, 0x1.b768f8p-1f, 0x1.791c96p-1f, 0x1.43a552p-1f,
    0x1.15c29ap-1f, 0x1.dcc29ap-2f, 0x1.992a98p-2f, 0x1.5f27e8p-2f,
    0x1.2d5eb6p-2f, 0x1.02a47ep-2f, 0x1.bbf22p-3f, 0x1.7d011ep-3f,
    0x1.46fc92p-3f, 0x1.18a098p-3f, 0x1.e1ae76p-4f, 0x1.9d63d6p-4f,
    0x1.62c7dap-4f, 0x1.307b18p-4f, 0x1.054ff6p-4f, 0x1.c08744p-5f,
    0x1.80effp-5f, 0x1.4a5ca4p-5f, 0x1.1b862ap-5f, 0x1.e6a752p-6f,
    0x1.a1a83cp-6f, 0x1.66716p-6f, 0x1.339fb2p-6f, 0x1.08027ep-6f,
    0x1.c52886p-7f, 0x1.84e926p-7f, 0x1.4dc5a4p-7f, 0x1.1e7364p-7f,
    0x1.ebad52p-8f, 0x1.a5f7eap-8f, 0x1.6a2492p-8f, 0x1.36cc9ap-8f,
    0x1.0abc26p-8f, 0x1.c9d604p-9f, 0x1.88ecdcp-9f, 0x1.5137a6p-9f,
    0x1.216858p-9f, 0x1.f0c09ap-10f, 0x1.aa52fap-10f, 0x1.6de18cp-10f,
    0x1.3a01e6p-10f, 0x1.0d7d02p-10f, 0x1.ce8fdcp-11f, 0x1.8cfb2ep-11f,
    0x1.54b2c2p-11f, 0x1.24651ep-11f, 0x1.f5e14ap-12f, 0x1.aeb98ep-12f,
    0x1.71a868p-12f, 0x1.3d3faep-12f, 0x1.104524p-12f, 0x1.d35634p-13f,
    0x1.911438p-13f, 0x1.58371p-13f, 0x1.2769c8p-13f, 0x1.fb0f86p-14f,
    0x1.b32bc4p-14f, 0x1.75793ep-14f, 0x1.408606p-14f, 0x1.1314ap-14f,
    0x1.d82928p-15f, 0x1.953816p-15f, 0x1.5bc4aap-15f, 0x1.2a766cp-15f,
    0x1.0025bap-15f, 0x1.b7a9b8p-16f, 0x1.795428p-16f, 0x1.43d504p-16f,
    0x1.15eb8ap-16f, 0x1.dd08dcp-17f, 0x1.9966e6p-17f, 0x1.5f5ba8p-17f,
    0x1.2d8b2p-17f, 0x1.02ca9cp-17f, 0x1.bc338cp-18f, 0x1.7d3944p-18f,
    0x1.472cc2p-18f, 0x1.18c9f4p-18f, 0x1.e1f572p-19f, 0x1.9da0c2p-19f,
    0x1.62fc22p-19f, 0x1.30a7f6p-19f, 0x1.05767ap-19f, 0x1.c0c95ep-20f,
    0x1.8128aap-20f, 0x1.4a8d54p-20f, 0x1.1baff2p-20f, 0x1.e6ef0ap-21f,
    0x1.a1e5c8p-21f, 0x1.66a632p-21f, 0x1.33cd08p-21f, 0x1.082966p-21f,
    0x1.c56b4ep-22f, 0x1.852276p-22f, 0x1.4df6d4p-22f, 0x1.1e9d9ap-22f,
    0x1.ebf5c8p-23f, 0x1.a63618p-23f, 0x1.6a59f2p-23f, 0x1.36fa68p-23f,
    0x1.0ae374p-23f, 0x1.ca197cp-24f, 0x1.8926c4p-24f, 0x1.516958p-24f,
    0x1.2192fep-24f, 0x1.f109cep-25f, 0x1.aa91cep-25f, 0x1.6e1778p-25f,
    0x1.3a302ep-25f, 0x1.0da4b8p-25f, 0x1.ced408p-26f, 0x1.8d35bp-26f,
    0x1.54e4f6p-26f, 0x1.249034p-26f, 0x1.f62b4p-27f, 0x1.aef908p-27f,
    0x1.71dee2p-27f, 0x1.3d6e6ep-27f, 0x1.106d44p-27f, 0x1.d39b12p-28f,
    0x1.914f54p-28f, 0x1.5869cap-28f, 0x1.27955p-28f, 0x1.fb5a4p-29f,
    0x1.b36be6p-29f, 0x1.75b048p-29f, 0x1.40b542p-29f, 0x1.133d2ap-29f,
    0x1.d86ebep-30f, 0x1.9573cep-30f, 0x1.5bf7eap-30f, 0x1.2aa268p-30f,
    0x1.004b7ap-30f, 0x1.b7ea84p-31f, 0x1.798bc4p-31f, 0x1.4404bep-31f,
    0x1.16147ep-31f, 0x1.dd4f2ap-32f, 0x1.99a33ap-32f, 0x1.5f8f7p-32f,
    0x1.2db79p-32f, 0x1.02f0bep-32f, 0x1.bc7502p-33f, 0x1.7d7172p-33f,
    0x1.475cf8p-33f, 0x1.18f354p-33f, 0x1.e23c78p-34f, 0x1.9dddb6p-34f,
    0x1.633072p-34f, 0x1.30d4dcp-34f, 0x1.059d02p-34f, 0x1.c10b82p-35f,
    0x1.81616cp-35f, 0x1.4abe0ap-35f, 0x1.1bd9cp-35f, 0x1.e736ccp-36f,
    0x1.a2235ep-36f, 0x1.66db0ep-36f, 0x1.33fa64p-36f, 0x1.085054p-36f,
    0x1.c5ae2p-37f, 0x1.855bdp-37f, 0x1.4e280ap-37f, 0x1.1ec7d6p-37f,
    0x1.ec3e48p-38f, 0x1.a67452p-38f, 0x1.6a8f58p-38f, 0x1.37283cp-38f,
    0x1.0b0acap-38f, 0x1.ca5cfep-39f, 0x1.8960b4p-39f, 0x1.519b1p-39f,
    0x1.21bdacp-39f, 0x1.f1530ep-40f, 0x1.aad0acp-40f, 0x1.6e4d6cp-40f,
    0x1.3a5e7ap-40f, 0x1.0dcc76p-40f, 0x1.cf183cp-41f, 0x1.8d7038p-41f,
    0x1.551734p-41f, 0x1.24bb52p-41f, 0x1.f6754p-42f, 0x1.af388cp-42f,
    0x1.721564p-42f, 0x1.3d9d36p-42f, 0x1.10956ap-42f, 0x1.d3dffcp-43f,
    0x1.918a78p-43f, 0x1.589c8cp-43f, 0x1.27c0ep-43f, 0x1.fba504p-44f,
    0x1.b3ac1p-44f, 0x1.75e75ap-44f, 0x1.40e484p-44f, 0x1.1365bap-44f,
    0x1.d8b45cp-45f, 0x1.95af8ep-45f, 0x1.5c2b32p-45f, 0x1.2ace6ap-45f,
    0x1.00713ep-45f, 0x1.b82b58p-46f, 0x1.79c368p-46f, 0x1.44347ep-46f,
    0x1.163d7ap-46f, 0x1.dd958p-47f, 0x1.99df98p-47f, 0x1.5fc34p-47f,
    0x1.2de406p-47f, 0x1.0316e8p-47f, 0x1.bcb682p-48f, 0x1.7da9a8p-48f,
    0x1.478d38p-48f, 0x1.191cbcp-48f, 0x1.e2838ap-49f, 0x1.9e1ab4p-49f,
    0x1.6364ccp-49f, 0x1.3101c8p-49f, 0x1.05c38ep-49f, 0x1.c14daep-50f,
    0x1.819a38p-50f, 0x1.4aeec8p-50f, 0x1.1c0396p-50f, 0x1.e77e9ap-51f,
    0x1.a260fep-51f, 0x1.670ffp-51f, 0x1.3427c6p-51f, 0x1.087748p-51f,
    0x1.c5f0fcp-52f, 0x1.85953p-52f, 0x1.4e594ap-52f, 0x1.1ef21ap-52f,
    0x1.ec86d2p-53f, 0x1.a6b292p-53f, 0x1.6ac4c6p-53f, 0x1.375616p-53f,
    0x1.0b3224p-53f, 0x1.caa08ap-54f, 0x1.899aaep-54f, 0x1.51ccd2p-54f,
    0x1.21e85ep-54f, 0x1.f19c58p-55f, 0x1.ab0f92p-55f, 0x1.6e8366p-55f,
    0x1.3a8ccep-55f, 0x1.0df438p-55f, 0x1.cf5c7cp-56f, 0x1.8daacap-56f,
    0x1.554978p-56f, 0x1.24e676p-56f, 0x1.f6bf4cp-57f, 0x1.af7818p-57f,
};

// The lengths are not a plain sequence: there is no 7, and 16 is followed by 32 and 64. Code 5
// therefore means 8 groups (64 coefficients) and code 15 means 64 groups (512 coefficients). All
// 16 values of the 4-bit code have an entry, so a code read from the stream can't index past the
// end.
const u8 kAudioRunGroups[kAudioRunCodes] = {2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 32, 64};

// Each nonzero entry is an exact power of two, so multiplying by it adds no rounding. The eight
// zeros fill indices 24 to 31, which lets any 5-bit exponent be looked up without a range test.
const float kPackedExponentScale[32] = {
    0x1p-23f, 0x1p-22f, 0x1p-21f, 0x1p-20f, 0x1p-19f, 0x1p-18f, 0x1p-17f, 0x1p-16f,
    0x1p-15f, 0x1p-14f, 0x1p-13f, 0x1p-12f, 0x1p-11f, 0x1p-10f, 0x1p-9f,  0x1p-8f,
    0x1p-7f,  0x1p-6f,  0x1p-5f,  0x1p-4f,  0x1p-3f,  0x1p-2f,  0x1p-1f,  0x1p+0f,
    0,        0,        0,        0,        0,        0,        0,        0,
};

// Bits 29 to 31 of the word are ignored, so the caller needn't clear them. Example: 0x194 has
// exponent 20 and mantissa 12, giving 12 x 2^-3 = 1.5; with bit 28 set as well it gives -1.5.
float PackedFloatValue(u32 word) {
  // The mantissa is a plain integer with no implied leading one. Its 23 bits fit a float's 24-bit
  // significand, so the conversion below is exact.
  u32 mantissa = (word >> kPackedMantissaShift) & ((1u << kPackedMantissaBits) - 1);
  float value = float(mantissa) * kPackedExponentScale[word & 31];
  // A zero with the sign bit set comes out as -0.0, which still compares equal to 0.
  return (word & kPackedSignBit) ? -value : value;
}

// Expects the rate of one channel, not the rate multiplied by the channel count. The result is a
// power of two and at least 512 even for rate 0, which keeps the divisions by 2 and 16 in
// AudioGeometryCompute exact.
u32 AudioFrameSamples(u32 sampleRate) {
  // The higher limit has to be tested first, since a rate of 44100 would also pass the next test.
  if (sampleRate >= 44100) return 2048;
  if (sampleRate >= 22050) return 1024;
  return 512;
}

// Example, 44100 Hz stereo with cosine 0: N = 2048, L = 4096, one transform, 8192 block bytes, 512
// overlap bytes, Nyquist 44100, 25 bands. With cosine set there are two transforms of 2048 and
// Nyquist is 22050.
void AudioGeometryCompute(u32 sampleRate, u32 channels, u32 cosine, AudioGeometry* g) {
  // Clears what an earlier use left behind, so the BandEdges entries after the closing edge read
  // as 0.
  memset(g, 0, sizeof(*g));
  g->FrameSamples = AudioFrameSamples(sampleRate);
  // Interleaved channels share one transform, so its length grows with the channel count; cosine
  // coding gives each channel its own.
  g->TransformLength = cosine ? g->FrameSamples : channels * g->FrameSamples;
  g->Transforms = cosine ? channels : 1;
  g->BlockBytes = channels * g->FrameSamples * 2;
  // In the stereo example, 8192 / 16 = 512 bytes, which at two bytes a sample is 128 samples per
  // channel.
  g->OverlapBytes = g->BlockBytes / 16;
  // 64-bit: a damaged track format may carry any rate.
  u64 rate = cosine ? u64(sampleRate) : u64(sampleRate) * channels;
  // Odd rates round up: 11025 gives 5513. The interleaved rate includes the channels, so 8000 Hz
  // stereo has Nyquist 8000 and 22 bands, against 4000 and 18 bands with cosine coding.
  g->Nyquist = u32((rate + 1) / 2);
  u32 bands = 0;
  while (bands < kAudioBandEdgeCount && kAudioBandEdgesHz[bands] < g->Nyquist) bands++;
  // At most kAudioBandEdgeCount, so the closing edge written at this index still fits in
  // BandEdges. A Nyquist of 0 gives no bands, because even edge 0 is not below it.
  g->BandCount = bands;
  // Band edges count coefficient pairs, and a transform of L values has L / 2 of them.
  u32 half = g->TransformLength / 2;
  for (u32 k = 0; k < bands; k++) {
    // Multiplying before dividing keeps the precision: 100 x 2048 / 44100 gives 4, while 100 /
    // 44100 alone would be 0. The divisor can't be 0, since the loop runs only when some edge lies
    // below Nyquist. For the same reason the quotient never exceeds half and fits 32 bits. At very
    // high rates neighbouring edges can come out equal, which leaves an empty band.
    g->BandEdges[k] = u32(u64(kAudioBandEdgesHz[k]) * half / g->Nyquist);
  }
  // Band k runs from BandEdges[k] to BandEdges[k + 1], so the last band needs this closing entry.
  // It stretches that band to the end of the spectrum: in the stereo example from pair 719 to
  // 2048.
  g->BandEdges[bands] = half;
}
