// Two sectors from an independent encoder, both at 00:02:16. Byte i of their user data is
// (7 * i + i / 256 + 3) mod 256.
#pragma once

namespace vesk::test {

// Bytes 2064 to 2351 of the Mode 1 sector.
inline constexpr char kMode1Answer[] =
    "d3 b9 98 60 00 00 00 00 00 00 00 00 40 76 b5 7f 8e 26 d6 28 40 58 6f fb "
    "89 96 3c f7 71 c5 50 3d dc 72 7b b2 93 ed 4c f3 4d f8 2c b2 53 77 f1 54 "
    "86 2c 70 3c a3 78 f0 03 34 93 41 66 3e c3 4f aa d5 62 6d d5 b5 81 5b 34 "
    "72 66 b3 4c 6b ae 96 6e 83 46 7b 19 66 d0 2c 8e 8b f7 9e e7 5a a0 13 47 "
    "64 35 c4 43 f6 ea ce de d6 50 80 b0 cf a3 69 7e 7c df 91 fd 30 95 1c 2a "
    "3b 6a 53 85 6c 0b ed 90 ec 1a 73 2f 11 7c c6 94 70 84 e3 50 10 5b 14 3b "
    "81 0e 9e 3b 6f c2 15 ba 2d 8d 75 29 3b 0c 92 4e f3 a4 8b f6 36 86 43 3e "
    "7b e1 26 b8 55 fe 68 e1 76 fc 03 a0 b5 a2 73 bf ec 20 01 a1 4a 6c 55 fc "
    "2c c4 44 cd 32 da 0a e9 30 80 34 dd 5c b0 22 f6 a2 35 48 1f 8d 6f 93 f1 "
    "95 b3 3d 68 7a be 82 88 64 42 29 7b e5 a0 0d 18 8c 5a 55 b2 ce 62 69 16 "
    "20 03 39 1b 10 51 49 90 46 af de f8 e8 e7 a7 50 0b 8f 62 fa 7a 96 06 5a "
    "5e e3 84 96 a1 84 6f 57 c0 1a 0c ac 7f 53 c3 f1 e9 36 56 b6 da 7a 24 bc";

// Bytes 2072 to 2351 of the Mode 2 Form 1 sector with the sub-header 00 00 08 00.
inline constexpr char kMode2Form1Answer[] =
    "64 26 19 ab 3b 7e 8f 50 d4 51 4c d1 40 81 a1 8a 8e 26 d6 28 40 58 6f fb "
    "89 96 3c f7 71 c5 50 3d dc 72 7b b2 93 ed 4c f3 4d f8 2c b2 53 77 f1 54 "
    "86 2c 70 3c a3 78 f0 03 34 93 41 66 3e c3 4f aa d5 62 6d d5 b5 81 5b 34 "
    "72 66 b3 4c 6b ae 96 6e 83 46 7b 19 66 d0 e8 32 15 b7 d3 65 d6 50 72 b4 "
    "53 5b c4 b6 fc 1e ce de d6 50 80 b0 cf a3 69 7e 7c df 91 fd 30 95 1c 2a "
    "3b 6a 53 85 6c 0b ed 90 ec 1a 73 2f 11 7c c6 94 70 84 e3 50 10 5b 14 3b "
    "81 0e 9e 3b 6f c2 15 ba 2d 8d 75 29 3b 0c 92 4e f3 a4 8b f6 36 86 43 3e "
    "7b e1 26 b8 26 dd 77 6a c8 3c 5a e2 58 0e dd c6 ad fb fe af a6 41 be b8 "
    "a3 73 c7 2c b9 89 89 98 b2 5d e6 27 64 09 f1 a6 04 23 9f 4a f4 b4 8d 79 "
    "d4 43 8f ab f4 02 a4 38 18 51 38 07 98 1e b4 5e cf da 9a 21 98 1e 81 69 "
    "4f 00 75 a1 2b 65 97 99 d9 e6 bd ae 81 07 74 18 83 ea 22 21 df f2 72 05 "
    "db 03 02 d2 4d a3 5c 97 c6 d1 97 3a ec 0a 0e fe";

}  // namespace vesk::test
