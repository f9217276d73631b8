/*
 * Turns callbacks into strings such as "A.Awake" that a test can compare with an expected list.
 * The journal belongs to the test and is held by reference, so several components can share it,
 * and it must outlive them, including the OnDisable and OnDestroy calls made at shutdown.
 */
#pragma once
// A component that writes each lifecycle callback it receives into a shared journal, so
// tests can check the order across objects.

#include <string>
#include <vector>

#include "platform/runtime/Component.h"
#include "platform/runtime/GameObject.h"

struct Journal {
  std::vector<std::string> entries;
  void Add(const std::string& entry) { entries.push_back(entry); }
  void Clear() { entries.clear(); }
};

class RecordingComponent : public Engine::Component {
 public:
  RecordingComponent(Journal& journal, std::string label) : journal(journal), label(std::move(label)) {}
  void Awake() override { journal.Add(label + ".Awake"); }
  void OnEnable() override { journal.Add(label + ".OnEnable"); }
  void Start() override { journal.Add(label + ".Start"); }
  // All three frame callbacks are overridden, so each recorder adds one to every per-frame call
  // count.
  void FixedUpdate() override { journal.Add(label + ".FixedUpdate"); }
  void Update() override { journal.Add(label + ".Update"); }
  void LateUpdate() override { journal.Add(label + ".LateUpdate"); }
  void OnDisable() override { journal.Add(label + ".OnDisable"); }
  void OnDestroy() override { journal.Add(label + ".OnDestroy"); }
  void OnApplicationPause(bool paused) override { journal.Add(label + (paused ? ".Pause" : ".Resume")); }

 private:
  Journal& journal;
  std::string label;
};
