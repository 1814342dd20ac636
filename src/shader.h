// The shader program: reads the two shader files, compiles and links them, reports the
// implementation's info log, looks up every uniform the frame sets and uploads the textures.
// Needs a current OpenGL context with its entry points loaded (GLEW).
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <string>

// The whole content of the file at `path`; empty when it is not a regular file of at most
// 4 MiB or cannot be read, which is then reported ("[ERROR]: cannot read shader <path>: <why>").
std::string readShaderSource(const std::string &path);

// Compiles one stage into an object of its own, touching no other state: the object, or 0
// with the implementation's info log in `log` (the object then deleted).
GLuint compileStage(GLenum type, const std::string &source, std::string &log);

// A program object's info log, without the line end that usually closes it.
std::string programLog(GLuint program);

// Prints a failed build's reason (authoring mode): "<heading>: <file>", then each line of the
// implementation's `log` as "<file>:<line>:<column>: <message>" (see build_log.h); a link log
// (`file` empty) as "<heading>: <line>" each.
void reportBuildFailure(const std::string &heading, const std::string &log,
                        const std::string &file);

// Compiles one stage (`GL_VERTEX_SHADER` or `GL_FRAGMENT_SHADER`). True: the new object is in
// `vertexShader` or `fragmentShader`. False: the stage's message and info log are printed
// (authoring mode), the object is deleted and `program` is deleted and cleared to 0.
bool compileShader(GLenum type, const std::string &source);

// Builds `program` from `vertexPath` and `fragmentPath`: `first` for the build at start-up,
// false for a reload. True when the program linked and every uniform location and texture
// object was made. On a failure the locations and texture objects of the last good build stay;
// `program` is 0, except after a link failure on a reload, where it names the unlinked object.
// The stage objects are released once linked, and a good build releases the texture objects
// that it replaces.
bool initShaders(bool first);

// How many of `textures.entries`, from the first, the last good build uploaded: all of them,
// or as many as the implementation has combined texture image units. Frames bind these.
std::size_t texturesInUse();
