// The primitive families of the main object, registered in the start-up order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "primitives/main_object.h"
#include "objects/multiobject.h"

namespace qm {

void registerTextPrimitives(tMainLogoObject& main);
void registerDataPrimitives(tMainLogoObject& main);
void registerOptionPrimitives(tMainLogoObject& main);
void registerControlPrimitives(tMainLogoObject& main);
void registerPlistPrimitives(tMainLogoObject& main);
void registerObjectPrimitives(tMainLogoObject& main);
void registerProcessPrimitives(tMainLogoObject& main);
void registerEventPrimitives(tMainLogoObject& main);
void registerStreamPrimitives(tMainLogoObject& main);
void registerTimePrimitives(tMainLogoObject& main);
void registerWorkspacePrimitives(tMainLogoObject& main);
void registerHostPrimitives(tMainLogoObject& main);

// The main object's text output: the memory stream printto opened or the sink printtotextbox
// opened, else the process's own output (the engine's standard output when nothing else was given).
void writeText(ProcessContext& cx, const std::string& text);
// A text output stream into something above the primitives (a text box): what is printed is
// handed to it. Called with the global lock held.
class TextOutputSink {
public:
    virtual ~TextOutputSink() = default;
    virtual void write(const std::string& cp1250) = 0;
};
// Makes `sink` the text output stream, closing the one before (a memory stream puts its text on
// the clipboard as it closes); nil closes the stream.
void openTextOutput(std::shared_ptr<TextOutputSink> sink);
// Counts a repaint of the main drawing surface, for .paintcnt.
void noteScreenRepaint();
// The project's changed flag as .setchanged left it.
bool projectChangedFlag();

// Makes the objects the process's who list, as `tell` does.
void tellObjects(ProcessContext& cx, const std::vector<Ref<tmultiobject>>& objects);
// Creates an instance of the class as `new` does, with an initialisation list taken as it stands;
// without onCreate, as `.new` does, no onCreate handler runs.
tmultiobject* createObject(ProcessContext& cx, tmultiobject* cls, tlogoobject* init, bool onCreate = true);
// Gives an object another name in its container; erInvalidObjName when the name is taken there.
void renameObject(tmultiobject* obj, tlogoobject* newName);

} // namespace qm
