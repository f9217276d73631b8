#pragma once
// The template's persistence interfaces: objects that save themselves into a record, and
// objects that also keep a copy in the cloud. Nothing in the game implements them yet.

#include <memory>
#include <string>

namespace Corvane {

// The empty base record of saved objects.
struct SavableObject {
  virtual ~SavableObject() = default;
};

class ISavable {
 public:
  virtual ~ISavable() = default;
  virtual std::shared_ptr<SavableObject> SaveObject() = 0;
  virtual void LoadObject(const SavableObject& savableObject) = 0;
};

class ICloudSavable {
 public:
  virtual ~ICloudSavable() = default;
  virtual bool IsRequiredCloudSave() const = 0;
  virtual std::string SaveCloudField() const = 0;
  virtual std::string SaveCloudData() = 0;
  virtual void LoadCloudData(const std::string& data) = 0;
};

}  // namespace Corvane
