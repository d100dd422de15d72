var brevixIndex = [
["Strings",0,525],
["Numbers",1,914],
["Files",2,1170],
["LEFT() Leftmost characters",0,525],
["RIGHT() Rightmost characters",0,525],
["Conversions between strings and numbers",0,525],
["LEFT(\u003ctext>, \u003ccount>)",0,681],
["RIGHT(\u003ctext>, \u003ccount>)",0,803],
["VAL() Number from text",1,914],
["STR() Text from number",1,914],
["VAL(\u003ctext>)",1,1010],
["STR(\u003cnumber>)",1,1103],
["Files are opened, read and closed with the commands below.",2,1170],
["Conversions",3,1311],
];
var brevixPages = ["DEMO_000.html","DEMO_001.html","DEMO_002.html","DEMO_003.html"];
