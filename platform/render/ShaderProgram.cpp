/*
 * Builds a GL program from two GLSL sources on first use and sets its uniforms. Use calls Build
 * when no program exists for the current context, then makes it current; the Set overloads write
 * to whichever program is current, so Use must come first. The context generation stored at build
 * time tells a live program id from a stale one.
 */
#include "platform/render/ShaderProgram.h"

#include <glm/gtc/type_ptr.hpp>

#include "platform/render/GL.h"
#include "platform/runtime/Log.h"

namespace Engine {
namespace {

unsigned Compile(const std::string& programName, GLenum type, const std::string& source) {
  GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    Log::Error("[Shader] " + programName + ": " + (type == GL_VERTEX_SHADER ? "vertex" : "fragment") +
               " shader does not compile: " + log);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

ShaderProgram::ShaderProgram(std::string name_, std::string vertex, std::string fragment)
    : name(std::move(name_)), vertexSource(std::move(vertex)), fragmentSource(std::move(fragment)) {}

ShaderProgram::~ShaderProgram() {
  // An id means something only in the context that made it; in a later one the same number could
  // name another program.
  if (program && generation == GL::ContextGeneration() && GL::HasContext()) glDeleteProgram(program);
}

bool ShaderProgram::Build() {
  GLuint vs = Compile(name, GL_VERTEX_SHADER, vertexSource);
  // Both stages compile before either is checked, so one attempt logs the errors of both.
  GLuint fs = Compile(name, GL_FRAGMENT_SHADER, fragmentSource);
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return false;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // Attached shaders are only flagged here and go away with the program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    Log::Error("[Shader] " + name + ": program does not link: " + log);
    glDeleteProgram(p);
    return false;
  }
  program = p;
  generation = GL::ContextGeneration();
  // Locations belong to one link; this also drops any -1 cached before the program existed.
  locations.clear();
  return true;
}

bool ShaderProgram::Use() {
  if (!GL::HasContext()) return false;
  if (program && generation != GL::ContextGeneration()) {
    program = 0;  // its context is gone; build again in this one
    failed = false;
  }
  if (!program) {
    // Without this a broken program would recompile and log again at each call.
    if (failed) return false;
    if (!Build()) {
      failed = true;
      return false;
    }
  }
  glUseProgram(program);
  return true;
}

int ShaderProgram::Location(const char* uniform) {
  auto it = locations.find(uniform);
  if (it != locations.end()) return it->second;
  // A name that is not an active uniform gives -1, which glUniform calls silently ignore; the -1
  // is cached too.
  int loc = program ? glGetUniformLocation(program, uniform) : -1;
  locations.emplace(uniform, loc);
  return loc;
}

void ShaderProgram::Set(const char* u, int v) { glUniform1i(Location(u), v); }
void ShaderProgram::Set(const char* u, float v) { glUniform1f(Location(u), v); }
void ShaderProgram::Set(const char* u, const glm::vec2& v) { glUniform2fv(Location(u), 1, glm::value_ptr(v)); }
void ShaderProgram::Set(const char* u, const glm::vec3& v) { glUniform3fv(Location(u), 1, glm::value_ptr(v)); }
void ShaderProgram::Set(const char* u, const glm::vec4& v) { glUniform4fv(Location(u), 1, glm::value_ptr(v)); }
void ShaderProgram::Set(const char* u, const glm::mat4& v) {
  glUniformMatrix4fv(Location(u), 1, GL_FALSE, glm::value_ptr(v));
}

}  // namespace Engine
