/* A small shared library for the extension tests: number and text functions,
   an initialisation/finalisation pair that counts its calls, and a
   RegisterCallbacks function whose entry points a later call uses to build
   and post a map. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

typedef void (*PostFn)(int32_t, int32_t);
typedef int32_t (*CreateFn)(int32_t, ...);
typedef void (*AddRealFn)(int32_t, const char*, double);
typedef void (*AddStringFn)(int32_t, const char*, const char*);

static PostFn s_post;
static CreateFn s_create;
static AddRealFn s_add_real;
static AddStringFn s_add_string;
static int s_registered;
static int s_inits;
static int s_finals;
static char s_text[256];

EXPORT double ext_add(double a, double b) {
    return a + b;
}

EXPORT const char* ext_greet(const char* name) {
    snprintf(s_text, sizeof s_text, "hello %s", name != NULL ? name : "(null)");
    return s_text;
}

/* -1 for a null pointer, else the text's length. */
EXPORT double ext_length(const char* text) {
    return text == NULL ? -1.0 : (double)strlen(text);
}

/* The address that arrived, as a number. */
EXPORT double ext_address(const char* text) {
    return (double)(uintptr_t)text;
}

EXPORT double ext_mixed(double a, const char* text, double b, const char* other) {
    return a * 1000 + b * 100 + (text != NULL ? (double)strlen(text) * 10 : 0) +
           (other != NULL ? (double)strlen(other) : 0);
}

EXPORT const char* ext_nothing(void) {
    return NULL;
}

EXPORT double ext_weights5(double a, double b, double c, double d, double e) {
    return a + 2 * b + 3 * c + 4 * d + 5 * e;
}

EXPORT double ext_weights16(double a1, double a2, double a3, double a4, double a5, double a6, double a7,
                            double a8, double a9, double a10, double a11, double a12, double a13, double a14,
                            double a15, double a16) {
    return a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10 + 11 * a11 +
           12 * a12 + 13 * a13 + 14 * a14 + 15 * a15 + 16 * a16;
}

EXPORT double ext_init(void) {
    return ++s_inits;
}
EXPORT double ext_final(void) {
    return ++s_finals;
}
/* Initialisations * 100 + finalisations. */
EXPORT double ext_lifecycle(void) {
    return s_inits * 100.0 + s_finals;
}

EXPORT double ext_RegisterCallbacks(char* post, char* create, char* add_real, char* add_string) {
    s_post = (PostFn)(void*)post;
    s_create = (CreateFn)(void*)create;
    s_add_real = (AddRealFn)(void*)add_real;
    s_add_string = (AddStringFn)(void*)add_string;
    return ++s_registered;
}

EXPORT double ext_registered(void) {
    return s_registered;
}

/* Builds {"first": 1.5, "second": "two", "third": 3, "fourth": "four"} and
   posts it with the subtype; the map id. */
EXPORT double ext_post(double subtype) {
    if (s_create == NULL) return -1;
    int32_t map = s_create(2, "first", 1.5, (const char*)NULL, "second", 0.0, "two");
    s_add_real(map, "third", 3.0);
    s_add_string(map, "fourth", "four");
    s_post(map, (int32_t)subtype);
    return map;
}
