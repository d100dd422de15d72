brevixShard("l",0,[
[-1,0,["Strings","Numbers",]],
[-1,1,["Files",]],
[0,525,["LEFT() Leftmost characters","RIGHT() Rightmost characters","","Conversions between strings and numbers",]],
[0,681,3,"LEFT(\u003ctext>, \u003ccount>)",["RIGHT()","VAL()",]],
[0,803,3,"RIGHT(\u003ctext>, \u003ccount>)",["LEFT()",]],
[1,914,["VAL() Number from text","STR() Text from number",]],
[1,1010,4,"VAL(\u003ctext>)",["STR()","LEFT()",]],
[1,1103,3,"STR(\u003cnumber>)"],
[2,1170,4,"Files are opened, read and closed with the commands below.",["Conversions",]],
[3,1311,3,"Conversions",["VAL()","STR()",]],
]);
