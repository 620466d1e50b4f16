#include "filler/model/model_host.h"

#include "filler/model/data_row.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/form_test_support.h"
#include "filler/model/model_host_test_support.h"
#include "filler/model/model_test_support.h"
#include "filler/model/page.h"

#include <gtest/gtest.h>

namespace {

// A form hands its host to everything it holds: the pages (the screen
// resolution; a control the layout does not show is left out without a box), the data model (its refusal),
// the data rows (the clock) and the data document (the wait cursor and its
// messages). SetHost(nullptr) returns them all to the quiet host.
TEST(ModelHost, TheFormPassesItsHostDown)
{
    CFakeModelHost host;
    host.m_dpi = 120;
    host.m_now = QDateTime(QDate(2031, 2, 1), QTime(8, 0, 0));
    auto form = LoadClaimForm1(&host);
    ASSERT_TRUE(host.Shown().empty());
    const pxml::Node node
        = ParseXml("<page xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' id='extra' default-unit='in'>"
                   "<segment id='s' height='1'><control xsi:type='Line'/></segment></page>");
    CPage page(node);
    page.SetForm(form.get());
    page.Load(CSchemaObject::kLoadAll, node, CSchemaObject::kLoadModeForm);
    EXPECT_TRUE(host.Shown().empty());
    EXPECT_EQ(page.ToPixelsInt(1.0), 120);
    EXPECT_EQ(&form->GetModel().GetHost(), &host);

    CInstance instance(form.get());
    instance.InitDefaults();
    EXPECT_EQ(instance.GetDataRow().GetValue("signDate"), u"01.02.2031");

    CFormData data(form.get(), nullptr);
    EXPECT_EQ(&data.GetHost(), &host);

    form->SetHost(nullptr);
    EXPECT_EQ(&form->GetHost(), &QuietModelHost());
    EXPECT_EQ(&form->GetModel().GetHost(), &QuietModelHost());
    EXPECT_EQ(&data.GetHost(), &QuietModelHost());
    EXPECT_EQ(page.ToPixelsInt(1.0), 96);
}

} // namespace
