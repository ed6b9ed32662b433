// A form whose capture file lies in the test's private folder: the base of
// the tests that read captures (the ARP table, GetIP).
#pragma once

#include "form/mem_form.h"
#include "netconfig/capture.h"
#include "support/test_support.h"

namespace dz::test {

class CaptureTest : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        form.env.capture.tempDir = temp.path();
        path = capturePath(form);
    }

    MemForm form;
    // Where the capture file goes.
    QString path;
};

}  // namespace dz::test
