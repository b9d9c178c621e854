#pragma once

// Marks what a shared library offers to others. Everything else in it stays hidden.
#define VESK_EXPORT __attribute__((visibility("default")))
