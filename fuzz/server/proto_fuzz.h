// Fuzz entries of the server's wire element decoders. The first input byte chooses the client
// (bit 0: byte order 'L' instead of 'H'; bit 1: a Roman-8 client), the rest is the request body.
// Each entry decodes the body into one element over a heap copy of exactly its size, and when that
// succeeds checks that the element took no more than the body, encodes into exactly ElementSize
// bytes and decodes its own encoding again to the same size (all but the bulk, whose received values
// carry no SQL type to encode them by).
#pragma once

#include <cstddef>
#include <cstdint>

int fuzz_parameter_data_set(const uint8_t* data, size_t size);
int fuzz_result_set_description(const uint8_t* data, size_t size);
int fuzz_fetch_data_bulk(const uint8_t* data, size_t size);
int fuzz_string_element(const uint8_t* data, size_t size);
int fuzz_vector_element(const uint8_t* data, size_t size);
